#include "accounts/AccountSession.h"
#include "accounts/LoginState.h"
#include "grab/ProductTable.h"
#include "grab/ZiPageFixture.h"
#include "grab/ZiQiangPage.h"
#include "run/ProductRowModel.h"
#include "support/DemoSiteFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <memory>

// The custom-link page against the demo site and a real SQLite file: details of added links, the
// stored links across restarts, delete / edit / clear by record, messages, start checks and pausing.
class TestZiPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addedLinksComeBackInOrder();
    void addRefused_data();
    void addRefused();
    void deleteRemovesOnlyItsRecord();
    void editedLinkIsStored();
    void editRefused_data();
    void editRefused();
    void rowRemovedWhileEditFetches();
    void clearAll_data();
    void clearAll();
    void readOnlyDatabase();
    void tableClearedDuringAddWait();
    void grabStartChecks();
    void pauseRequests();
    void jianLouOption();
    void linkCellsOpenAndPreview();
    void previewOfMissingPicture_data();
    void previewOfMissingPicture();

private:
    QString link(int index) { return m_site->productUrl(m_site->productIds().at(index)); }
    void addLink(const QString& answer)
    {
        MessageBoxes::queueTextAnswer(answer);
        m_page->slotAddZiLink();
        // The link's row fills as its page and picture come.
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 30000);
    }
    void restart()
    {
        m_page.reset();
        m_page = std::make_unique<ZiQiangPage>();
        // Stored rows are filled as their pages come.
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 60000);
    }
    // Edits a link cell as a user does: the cell's editor opens, takes the text and is closed with Return.
    void editLink(int row, const QString& text)
    {
        const QModelIndex index = table()->model()->index(row, ZiQiangPage::ColLink);
        table()->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(table()->indexWidget(index));
        QVERIFY(editor);
        editor->selectAll();
        editor->insert(text); // typing over the selection
        QCOMPARE(editor->text(), text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!table()->indexWidget(index));
        // The edit is handled once the editor has gone (queued); its page fetch then runs.
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    QString productTitle(int index) { return m_site->catalog().product(m_site->productIds().at(index))->title; }
    QTableView* table() const { return m_page->table(); }
    ProductRowModel* model() const { return m_page->model(); }
    QVariant data(int row, int column, int role) const { return model()->index(row, column).data(role); }
    QString cell(int row, int column) const { return data(row, column, Qt::DisplayRole).toString(); }
    // Sets a cell's text as the table's own editor would write it (no link check, no store).
    void setCell(int row, int column, const QString& text)
    {
        QVERIFY(model()->setData(model()->index(row, column), text));
        QCOMPARE(cell(row, column), text);
    }
    QImage thumbnail(int row) const
    {
        return data(row, ZiQiangPage::ColThumbnail, ProductRowModel::ThumbnailRole).value<QImage>();
    }
    QStringList tableLinks() const
    {
        QStringList links;
        for (int row = 0; row < model()->rowCount(); ++row)
            links << cell(row, ZiQiangPage::ColLink);
        return links;
    }
    QString storeFailure() const
    {
        return ZiPageFixture::wrapped("商品链接的改动未能保存到数据文件，重新启动软件后将会丢失！");
    }

    DemoSiteFixture m_site;
    std::unique_ptr<ZiPageFixture> m_fx;
    std::unique_ptr<ZiQiangPage> m_page;
};

void TestZiPage::initTestCase()
{
    QVERIFY(m_site.isRunning());
}

void TestZiPage::init()
{
    m_fx = std::make_unique<ZiPageFixture>();
    G_LOGIN_URL = m_site->loginUrl();
    G_ALL_GOODS_URL = m_site->listUrl();
    AccountSession::instance()->reset();
    QVERIFY(m_fx->openDatabase());
    m_page = std::make_unique<ZiQiangPage>();
    QCOMPARE(model()->rowCount(), 0);
    QCOMPARE(model()->columnCount(), 8);
}

void TestZiPage::cleanup()
{
    m_page.reset();
    m_fx.reset();
    m_site->setDelay(0);
}

void TestZiPage::addedLinksComeBackInOrder()
{
    const int id = m_site->productIds().at(0);
    const DemoProduct* product = m_site->catalog().product(id);
    QVERIFY(product);
    addLink(link(0));
    addLink(QStringLiteral("  ") + link(1) + QStringLiteral(" \t"));
    addLink(link(0)); // listed twice on purpose
    QCOMPARE(tableLinks(), (QStringList{link(0), link(1), link(0)}));
    QCOMPARE(m_fx->storedLinks(), (QStringList{link(0), link(1), link(0)}));
    QVERIFY(ZiPageFixture::messageTexts().filter("font").isEmpty());

    // The row shows the product page's fields in their columns and colours.
    QCOMPARE(cell(0, ZiQiangPage::ColTitle), product->title);
    QCOMPARE(cell(0, ZiQiangPage::ColXianDanPrice), DemoCatalog::priceText(product->orderPriceCents));
    QCOMPARE(cell(0, ZiQiangPage::ColHuanSuanPrice), DemoCatalog::priceText(product->grabPriceCents));
    QCOMPARE(cell(0, ZiQiangPage::ColApplyState), QString("待申请"));
    QCOMPARE(cell(0, ZiQiangPage::ColProductState), m_site->caption(id));
    QCOMPARE(cell(0, ZiQiangPage::ColImageLink), m_site->imageUrl(id));
    QCOMPARE(data(0, ZiQiangPage::ColTitle, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    QVERIFY(data(0, ZiQiangPage::ColTitle, Qt::FontRole).value<QFont>().bold());
    QCOMPARE(data(0, ZiQiangPage::ColApplyState, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 204));
    QVERIFY(!data(0, ZiQiangPage::ColProductState, Qt::FontRole).value<QFont>().bold());
    // State columns: cut in the middle, full text as tooltip (as on the enumerated page).
    for (const int column : {ZiQiangPage::ColApplyState, ZiQiangPage::ColProductState})
        QVERIFY(qobject_cast<StateCellDelegate*>(table()->itemDelegateForColumn(column)));
    const QImage picture = thumbnail(0);
    QVERIFY(!picture.isNull());
    QVERIFY(picture.width() <= 200 && picture.height() <= 30);

    restart();
    QCOMPARE(tableLinks(), (QStringList{link(0), link(1), link(0)}));
    QCOMPARE(cell(1, ZiQiangPage::ColTitle), m_site->catalog().product(m_site->productIds().at(1))->title);
    QSet<qint64> ids;
    for (int row = 0; row < 3; ++row)
        ids << data(row, ZiQiangPage::ColLink, ZiQiangPage::RecordIdRole).toLongLong();
    QCOMPARE(ids.size(), 3);
}

void TestZiPage::addRefused_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");

    const QString failed = ZiPageFixture::wrapped("添加商品链接失败，请重新添加！", 4);
    const QString notSite = ZiPageFixture::wrapped("此链接非Tarvona官网链接，请重新添加！", 4);
    QTest::newRow("cancelled") << "http://127.0.0.1/item/1.html" << false << failed;
    QTest::newRow("blank") << "   " << true << failed;
    QTest::newRow("site only in the query") << "http://x.com/?127.0.0.1" << true << notSite;
    QTest::newRow("other scheme") << "ftp://127.0.0.1/item/1.html" << true << notSite;
    QTest::newRow("other host") << "http://localhost/item/1.html" << true << notSite;
}

void TestZiPage::addRefused()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, message);

    MessageBoxes::queueTextAnswer(answer, accepted);
    m_page->addButton()->click();
    // The link's row fills as its page and picture come.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isLoading(), 30000);
    const QList<MessageBoxes::Request> shown = MessageBoxes::shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).kind, MessageBoxes::Kind::TextInput);
    QCOMPARE(shown.at(0).title, QString("增加"));
    QCOMPARE(shown.at(0).text, QString("请输入商品url链接地址:"));
    QCOMPARE(shown.at(1).title, QString("提示"));
    QCOMPARE(shown.at(1).text, message);
    QCOMPARE(model()->rowCount(), 0);
    QVERIFY(m_fx->storedLinks().isEmpty());
}

void TestZiPage::deleteRemovesOnlyItsRecord()
{
    addLink(link(0));
    addLink(link(0));
    addLink(link(1));

    table()->setCurrentIndex(QModelIndex());
    m_page->deleteButton()->click(); // no current row: nothing happens
    QCOMPARE(model()->rowCount(), 3);

    table()->setCurrentIndex(model()->index(1, ZiQiangPage::ColTitle));
    QTest::ignoreMessage(QtDebugMsg, "currow 1");
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("delete_url \"%1\"").arg(link(0))));
    m_page->deleteButton()->click();
    QCOMPARE(tableLinks(), (QStringList{link(0), link(1)}));
    QCOMPARE(m_fx->storedLinks(), (QStringList{link(0), link(1)}));
    QVERIFY(MessageBoxes::shown().size() == 3); // the three text inputs, no further box

    restart();
    QCOMPARE(tableLinks(), (QStringList{link(0), link(1)}));
}

void TestZiPage::editedLinkIsStored()
{
    addLink(link(0));
    addLink(link(1));
    MessageBoxes::clearShown();

    // The record follows the edit, trimmed, and the row shows the new product.
    editLink(0, QStringLiteral("  ") + link(2) + QStringLiteral(" "));
    QTRY_COMPARE(cell(0, ZiQiangPage::ColTitle), productTitle(2));
    QCOMPARE(m_fx->storedLinks(), (QStringList{link(2), link(1)}));
    QCOMPARE(cell(0, ZiQiangPage::ColLink), link(2));
    const DemoProduct* product = m_site->catalog().product(m_site->productIds().at(2));
    QCOMPARE(cell(0, ZiQiangPage::ColXianDanPrice), DemoCatalog::priceText(product->orderPriceCents));
    QCOMPARE(cell(0, ZiQiangPage::ColHuanSuanPrice), DemoCatalog::priceText(product->grabPriceCents));
    QCOMPARE(cell(0, ZiQiangPage::ColImageLink), m_site->imageUrl(product->id));
    QVERIFY(!thumbnail(0).isNull());
    QCOMPARE(data(0, ZiQiangPage::ColTitle, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    QVERIFY(MessageBoxes::shown().isEmpty());

    // Other cells are not links: editing them stores nothing.
    setCell(1, ZiQiangPage::ColTitle, QStringLiteral("别的名字"));
    QCOMPARE(m_fx->storedLinks(), (QStringList{link(2), link(1)}));

    // The edited row deletes its own record.
    table()->setCurrentIndex(model()->index(0, ZiQiangPage::ColLink));
    m_page->slotDeleteZiLink();
    QCOMPARE(m_fx->storedLinks(), (QStringList{link(1)}));

    editLink(0, link(0));
    QTRY_COMPARE(cell(0, ZiQiangPage::ColTitle), productTitle(0));
    restart();
    QCOMPARE(tableLinks(), (QStringList{link(0)}));
    QCOMPARE(cell(0, ZiQiangPage::ColTitle), productTitle(0));
    QVERIFY(!ZiPageFixture::messageTexts().contains(storeFailure()));
}

void TestZiPage::editRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const QString failed = ZiPageFixture::wrapped("添加商品链接失败，请重新添加！", 4);
    const QString notSite = ZiPageFixture::wrapped("此链接非Tarvona官网链接，请重新添加！", 4);
    QTest::newRow("emptied") << "" << failed;
    QTest::newRow("blanks") << "   " << failed;
    QTest::newRow("other host") << "http://localhost/item/1.html" << notSite;
    QTest::newRow("site only in the query") << "http://x.com/?127.0.0.1" << notSite;
    QTest::newRow("not an address") << "商品" << notSite;
}

// A refused edit says why and leaves the cell, the row and the record as they were.
void TestZiPage::editRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    addLink(link(0));
    MessageBoxes::clearShown();

    editLink(0, typed);
    QTRY_COMPARE(ZiPageFixture::messageTexts(), QStringList {message});
    QCOMPARE(cell(0, ZiQiangPage::ColLink), link(0));
    QCOMPARE(cell(0, ZiQiangPage::ColTitle), productTitle(0));
    QCOMPARE(m_fx->storedLinks(), QStringList {link(0)});
    restart();
    QCOMPARE(tableLinks(), QStringList {link(0)});
}

// The table cleared while an edited row fetches its page: nothing lands anywhere, nothing crashes.
void TestZiPage::rowRemovedWhileEditFetches()
{
    addLink(link(0));
    addLink(link(1));
    m_site->setDelay(400);
    QTimer::singleShot(150, m_page.get(), &ZiQiangPage::slotClearAllZiLink);
    editLink(0, link(2));
    QTRY_COMPARE(model()->rowCount(), 0);
    QTest::qWait(1200); // the delayed page and picture arrive after the clear
    QCOMPARE(model()->rowCount(), 0);
    QVERIFY(m_fx->storedLinks().isEmpty());
}

void TestZiPage::clearAll_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes clears") << true;
    QTest::newRow("no keeps") << false;
}

// Clearing asks first, as the enumerated page does.
void TestZiPage::clearAll()
{
    QFETCH(bool, yes);
    addLink(link(0));
    addLink(link(1));
    MessageBoxes::clearShown();
    MessageBoxes::queueQuestionAnswer(yes);
    m_page->clearButton()->click();
    const QList<MessageBoxes::Request> shown = MessageBoxes::shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().kind, MessageBoxes::Kind::Question);
    QCOMPARE(shown.first().title, QStringLiteral("提示"));
    QCOMPARE(shown.first().text, QStringLiteral("是否确定清空所有商品链接？"));
    const QStringList kept = yes ? QStringList() : QStringList {link(0), link(1)};
    QCOMPARE(tableLinks(), kept);
    QCOMPARE(m_fx->storedLinks(), kept);
    restart();
    QCOMPARE(tableLinks(), kept);
}

void TestZiPage::readOnlyDatabase()
{
    addLink(link(0));
    // The same file can no longer be written (opened read-only on the default connection).
    QVERIFY(m_fx->openDatabase(true));
    MessageBoxes::clearShown();

    addLink(link(1));
    QCOMPARE(tableLinks(), (QStringList{link(0), link(1)}));
    editLink(0, link(2));
    QTRY_COMPARE(cell(0, ZiQiangPage::ColTitle), productTitle(2));
    table()->setCurrentIndex(model()->index(1, 0));
    m_page->slotDeleteZiLink(); // never stored: nothing to delete, nothing to say
    table()->setCurrentIndex(model()->index(0, 0));
    m_page->slotDeleteZiLink();
    addLink(link(1));
    m_page->slotClearAllZiLink();
    QCOMPARE(model()->rowCount(), 0);

    // One box for each change that could not be stored: add, edit, delete, add, clear.
    QCOMPARE(ZiPageFixture::messageTexts().filter(QStringLiteral("未能保存")),
             QStringList(5, storeFailure()));

    QVERIFY(m_fx->openDatabase());
    QCOMPARE(m_fx->storedLinks(), (QStringList{link(0)}));
    restart();
    QCOMPARE(tableLinks(), (QStringList{link(0)}));
}

void TestZiPage::tableClearedDuringAddWait()
{
    addLink(link(0));
    m_site->setDelay(400);
    // An added link is listed and stored at once, its page comes later: a clear while the page is
    // fetched clears it too, and the late answer lands on no other row.
    MessageBoxes::queueTextAnswer(link(1));
    m_page->slotAddZiLink();
    QCOMPARE(tableLinks(), (QStringList{link(0), link(1)}));
    QCOMPARE(m_fx->storedLinks(), (QStringList{link(0), link(1)}));
    QVERIFY(m_page->isLoading());
    m_page->slotClearAllZiLink();
    addLink(link(2));
    QCOMPARE(tableLinks(), (QStringList{link(2)}));
    QCOMPARE(m_fx->storedLinks(), (QStringList{link(2)}));
    QCOMPARE(cell(0, ZiQiangPage::ColTitle), productTitle(2));
}

void TestZiPage::grabStartChecks()
{
    m_page->grabButton()->click();
    QCOMPARE(ZiPageFixture::messageTexts().last(), ZiPageFixture::wrapped("请先登录，再抢购。"));

    // A browser of the account, enough for the checks before a run.
    WebBrowserClick browser;
    AccountSession::instance()->adoptDrivers({&browser}, QStringLiteral("demo"));
    m_page->grabButton()->click();
    QCOMPARE(ZiPageFixture::messageTexts().last(), ZiPageFixture::wrapped("请添加商品链接后在抢购！"));

    addLink(link(0));
    addLink(link(1));
    setCell(1, ZiQiangPage::ColLink, QStringLiteral("  "));
    m_page->grabButton()->click();
    QCOMPARE(ZiPageFixture::messageTexts().last(), ZiPageFixture::wrapped("商品链接内容不能为空！"));

    AccountSession::instance()->reset();
    m_page->grabButton()->click();
    QCOMPARE(ZiPageFixture::messageTexts().last(), ZiPageFixture::wrapped("请先登录，再抢购。"));
    for (QPushButton* button : {m_page->addButton(), m_page->deleteButton(), m_page->clearButton(),
                                m_page->grabButton(), m_page->pauseButton()})
        QVERIFY(button->isEnabled());
    QCOMPARE(cell(0, ZiQiangPage::ColApplyState), QString("待申请"));
}

void TestZiPage::pauseRequests()
{
    m_page->pauseButton()->click();
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Information);
    QCOMPARE(MessageBoxes::shown().at(0).text, ZiPageFixture::wrapped("表中没有商品信息,无需暂停。"));
    QVERIFY(!m_page->pauseRequested());

    addLink(link(0));
    MessageBoxes::clearShown();
    MessageBoxes::queueQuestionAnswer(false);
    m_page->pauseButton()->click();
    QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Question);
    QCOMPARE(MessageBoxes::shown().at(0).title, QString("提示"));
    QCOMPARE(MessageBoxes::shown().at(0).text, ZiPageFixture::wrapped("是否暂停所有自定义抢购？"));
    QVERIFY(!m_page->pauseRequested());
    MessageBoxes::queueQuestionAnswer(true);
    m_page->pauseButton()->click();
    // Answered yes with no run going: nothing is paused and no request waits for the next run.
    QVERIFY(!m_page->pauseRequested());

    // A login whose browser has gone has nothing to apply with: no run starts.
    {
        WebBrowserClick browser;
        AccountSession::instance()->adoptDrivers({&browser}, QStringLiteral("demo"));
    }
    m_page->grabButton()->click();
    QCOMPARE(ZiPageFixture::messageTexts().last(), ZiPageFixture::wrapped("请先登录，再抢购。"));
    QVERIFY(!m_page->isGrabbing());
    QVERIFY(!m_page->pauseRequested());
    QVERIFY(m_page->grabButton()->isEnabled() && m_page->addButton()->isEnabled());
    QCOMPARE(cell(0, ZiQiangPage::ColApplyState), QString("待申请"));
}

void TestZiPage::jianLouOption()
{
    m_page->jianLouCheckBox()->setChecked(true);
    QCOMPARE(G_ZI_JIANLOU, 1);
    QCOMPARE(m_fx->configValue("main/zi_jianlou").toInt(), 1);
    m_page->jianLouCheckBox()->setChecked(false);
    QCOMPARE(G_ZI_JIANLOU, 0);
    QCOMPARE(m_fx->configValue("main/zi_jianlou").toInt(), 0);

    // A page built with the option on shows it ticked and writes it back.
    G_ZI_JIANLOU = 1;
    restart();
    QVERIFY(m_page->jianLouCheckBox()->isChecked());
    QCOMPARE(m_fx->configValue("main/zi_jianlou").toInt(), 1);
}

namespace {

// Every preview window that still exists, shown or not (a hidden one that lingers is a leak).
QList<PreviewSplash*> existingPreviews()
{
    QList<PreviewSplash*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* splash = qobject_cast<PreviewSplash*>(widget))
            found << splash;
    }
    return found;
}

// The preview window on screen, or null.
PreviewSplash* visiblePreview()
{
    for (PreviewSplash* splash : existingPreviews()) {
        if (splash->isVisible())
            return splash;
    }
    return nullptr;
}

} // namespace

void TestZiPage::linkCellsOpenAndPreview()
{
    addLink(link(0));
    const int id = m_site->productIds().at(0);
    m_page->slotTableDoubleClicked(table()->model()->index(0, ZiQiangPage::ColHuanSuanPrice));
    QVERIFY(m_fx->opened().isEmpty());
    m_page->slotTableDoubleClicked(table()->model()->index(0, ZiQiangPage::ColLink));
    m_page->slotTableDoubleClicked(table()->model()->index(0, ZiQiangPage::ColImageLink));
    QCOMPARE(m_fx->opened(), (QList<QUrl>{QUrl(link(0)), QUrl(m_site->imageUrl(id))}));

    // The picture is fetched for the window: it shows a little later.
    m_page->slotTableClicked(table()->model()->index(0, ZiQiangPage::ColThumbnail));
    QTRY_VERIFY(visiblePreview());
    PreviewSplash* preview = visiblePreview();
    QVERIFY(!preview->pixmap().isNull());
    QPointer<PreviewSplash> guard(preview);
    QTest::mouseClick(preview, Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
}

void TestZiPage::previewOfMissingPicture_data()
{
    QTest::addColumn<QString>("imageLink");
    QTest::newRow("refused") << "http://127.0.0.1:1/img/1.png";
    QTest::newRow("not found") << "/img/999999.png";
    QTest::newRow("not a picture") << "/zi/page.html";
    QTest::newRow("no link") << "";
}

// A picture that cannot be fetched still gives a window one can see and click away, and every
// click's window is released.
void TestZiPage::previewOfMissingPicture()
{
    QFETCH(QString, imageLink);
    if (imageLink.startsWith(QLatin1Char('/'))) {
        m_site->setPage(QStringLiteral("/zi/page.html"), QByteArray("<p>no picture here</p>"));
        imageLink.prepend(m_site->baseUrl().toString());
    }
    addLink(link(0));
    setCell(0, ZiQiangPage::ColImageLink, imageLink);
    QVERIFY(existingPreviews().isEmpty());

    for (int click = 0; click < 3; ++click) {
        m_page->slotTableClicked(table()->model()->index(0, ZiQiangPage::ColThumbnail));
        QTRY_VERIFY(!existingPreviews().isEmpty());
        const QList<PreviewSplash*> previews = existingPreviews();
        QCOMPARE(previews.size(), 1);
        PreviewSplash* preview = previews.first();
        QVERIFY(preview->isVisible());
        QVERIFY(preview->width() >= 100 && preview->height() >= 80);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QPointer<PreviewSplash> guard(preview);
        QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center());
        QTRY_VERIFY(guard.isNull());
    }
    QVERIFY(existingPreviews().isEmpty());
}

QTEST_MAIN(TestZiPage)
#include "test_zi_page.moc"
