#include "FuzzInput.h"

#include "site/SiteLinkCheck.h"

#include <QUrl>

namespace {

bool onSite(const QString& host, const QStringList& domains)
{
    for (const QString& domain : domains) {
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            return true;
    }
    return false;
}

} // namespace

// Input: the configured site addresses, one per line \0 the link the user typed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList in = FuzzInput::fields(data, size, 2);
    const QStringList domains = SiteLinkCheck::siteDomains(in[0].split(QLatin1Char('\n')));
    for (const QString& domain : domains) {
        FUZZ_CHECK(!domain.isEmpty() && domain == domain.toLower());
        FUZZ_CHECK(domains.count(domain) == 1);
    }

    const QString link = in[1];
    if (!SiteLinkCheck::isSiteLink(link, domains))
        return 0;
    // An accepted link must lead to the site however it is used later: fetched as typed (tolerant
    // parsing) and loaded for applying with the time parameter behind it.
    const QString trimmed = link.trimmed();
    for (const QUrl& used : {QUrl(trimmed), QUrl(trimmed + QStringLiteral("?time=12:34:5656"))}) {
        const QString scheme = used.scheme().toLower();
        FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
        FUZZ_CHECK(onSite(used.host().toLower(), domains));
    }
    return 0;
}
