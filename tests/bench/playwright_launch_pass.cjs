// The pass of bench_launch_pass done by a Playwright script, to compare with: 20 products of the
// demo site on 127.0.0.1, one logged-in browser context, the products dealt to 1 or 5 pages. Each
// apply is the same steps as Korvel's: open the product page (pictures, media and fonts refused),
// read the caption of its apply button, click it, wait 250 ms. A pass before the measured one loads
// the pages. Counters as the benchmark's, from the pass's start: first_click_ms and last_click_ms
// (the return of a click), pass_ms (the last apply's 250 ms included).
//
// Not part of the build or the tests: it needs Node.js, playwright-core and a Chromium.
//   NODE_PATH=<folder holding playwright-core> node tests/bench/playwright_launch_pass.cjs \
//       build/bin/korvel-demo-site [chromium] [runs]
// The Chromium is /usr/bin/chromium unless given.

'use strict';

const { spawn } = require('child_process');
const { chromium } = require('playwright-core');

const kProducts = 20;
const kWaitAfterClickMs = 250;

function startSite(program) {
    return new Promise((resolve, reject) => {
        const site = spawn(program, ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
        site.on('error', reject);
        site.stdout.once('data', (data) => resolve({ site, base: data.toString().trim() }));
    });
}

async function productLinks(page, base) {
    await page.goto(base + '/list');
    const links = await page.$$eval('a[href*="/item/"]', (as) => as.map((a) => a.href));
    return [...new Set(links)].slice(0, kProducts);
}

// One apply: as Korvel's, with the product link's time parameter made new for each.
async function apply(page, link, clock, clicks) {
    const url = new URL(link);
    url.searchParams.set('time', String(Date.now()));
    await page.goto(url.toString(), { waitUntil: 'load' });
    const button = page.locator('.btn-buy').first();
    await button.innerText();
    await button.click();
    clicks.push(clock());
    await page.waitForTimeout(kWaitAfterClickMs);
}

async function pass(pages, links) {
    const started = process.hrtime.bigint();
    const clock = () => Number(process.hrtime.bigint() - started) / 1e6;
    const clicks = [];
    let next = 0;
    // Each page takes the next product as soon as it is free, in table order.
    await Promise.all(
        pages.map(async (page) => {
            while (next < links.length)
                await apply(page, links[next++], clock, clicks);
        })
    );
    return { first: Math.min(...clicks), last: Math.max(...clicks), pass: clock(), count: clicks.length };
}

async function main() {
    const [program, executable = '/usr/bin/chromium', runsText = '3'] = process.argv.slice(2);
    if (!program) {
        console.error('usage: playwright_launch_pass.cjs <korvel-demo-site> [chromium] [runs]');
        process.exit(2);
    }
    const { site, base } = await startSite(program);
    const browser = await chromium.launch({
        executablePath: executable,
        args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
            '--disable-sync'],
    });
    try {
        const context = await browser.newContext();
        await context.route('**/*', (route) =>
            ['image', 'media', 'font'].includes(route.request().resourceType()) ? route.abort() : route.continue());
        const login = await context.newPage();
        await login.goto(base + '/login');
        await login.fill('input[name="name"]', 'demo');
        await login.fill('input[name="pass"]', 'demo123');
        await Promise.all([login.waitForNavigation(), login.click('input[type="submit"]')]);
        const links = await productLinks(login, base);
        if (links.length < kProducts)
            throw new Error(`the demo site has fewer than ${kProducts} products`);
        for (const count of [1, 5]) {
            const pages = [login];
            while (pages.length < count)
                pages.push(await context.newPage());
            await pass(pages, links); // loads the pages
            for (let run = 0; run < Number(runsText); ++run) {
                const result = await pass(pages, links);
                if (result.count !== kProducts)
                    throw new Error('a pass did not click every product');
                console.log(`PlaywrightPass/${count} first_click_ms=${result.first.toFixed(0)} ` +
                    `last_click_ms=${result.last.toFixed(0)} pass_ms=${result.pass.toFixed(0)}`);
            }
        }
    } finally {
        await browser.close();
        site.kill();
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
