// The main window grows, shrinks back to its described size and keeps its size for the next start;
// and a run can be left alone: the tray's tooltip and menu follow the run, minimising while it goes
// hides the window to the tray, and closing the window while it goes asks first.

#include "browser/BrowserTestSupport.h"
#include "support/DemoProgramFolder.h"
#include "support/DemoSiteFixture.h"
#include "support/NextStart.h"
#include "support/RunTrigger.h"

#include "accounts/LoginState.h"
#include "config/ConfigValues.h"
#include "config/Settings.h"
#include "grab/ApplyHistoryPage.h"
#include "grab/ColumnFitter.h"
#include "grab/DailyScheduleEdit.h"
#include "grab/EnumQiangPage.h"
#include "grab/ProductTable.h"
#include "grab/TimedStartBar.h"
#include "grab/ZiQiangPage.h"
#include "kit/AppShutdown.h"
#include "kit/DesktopNotifier.h"
#include "kit/MessageBoxes.h"
#include "run/GrabRunEngine.h"
#include "run/GrabRunLock.h"
#include "run/ScheduledStart.h"
#include "run/TimedStart.h"
#include "ui/CLoginWeb.h"
#include "ui/CShowMainWin.h"
#include "ui/PushButton2.h"
#include "ui/RunTray.h"
#include "ui/TitleWidget.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace {

const QString kCloseQuestion = QStringLiteral("正在抢购，是否停止抢购并退出？");
const QString kCountdownCloseQuestion = QStringLiteral("定时抢购正在倒计时，退出后到点不会开始抢购。是否退出？");
const QString kDailyStartCloseQuestion = QStringLiteral("每日定时抢购已开启，退出后到点不会开始抢购。是否退出？");

// Widgets laid out by the window (not the content of a scroll area) that stick out of it.
QStringList widgetsOutside(QWidget* window)
{
    QStringList outside;
    const QRect bounds = window->rect();
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window) || child->isWindow())
            continue;
        bool scrolled = false;
        for (QWidget* up = child->parentWidget(); up && up != window; up = up->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(up) && up != child->parentWidget())
                scrolled = true;
        }
        if (scrolled)
            continue;
        const QRect placed(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!bounds.contains(placed))
            outside << QStringLiteral("%1 %2 %3,%4 %5x%6 in %7")
                           .arg(QString::fromLatin1(child->metaObject()->className()), child->objectName())
                           .arg(placed.x())
                           .arg(placed.y())
                           .arg(placed.width())
                           .arg(placed.height())
                           .arg(QString::fromLatin1(child->parentWidget()->metaObject()->className()));
    }
    return outside;
}

// Whether every column of the table lies inside its view.
bool everyColumnWhole(const QTableView* table)
{
    const QHeaderView* header = table->horizontalHeader();
    // The header's length is the sum of its visible sections. The viewport's width leaves out the
    // frame and a vertical scroll bar, so it is the room the columns really have.
    return header->length() <= table->viewport()->width();
}

// Where the widget lies in the window; empty when it, or a part of it, is cut by a parent.
QRect placedWhole(const QWidget* widget, const QWidget* window)
{
    const QRect placed(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        const QRect parentPlaced(parent->mapTo(window, QPoint(0, 0)), parent->size());
        if (!parentPlaced.contains(placed))
            return QRect();
        if (parent == window)
            break;
    }
    return placed;
}

// What a cell shows of its text: the delegate's own cutting, at the column's width.
QString shownText(const QTableView* table, const QModelIndex& index)
{
    auto* delegate = qobject_cast<StateCellDelegate*>(table->itemDelegateForIndex(index));
    if (!delegate)
        return QString();
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.widget = table;
    option.rect = QRect(0, 0, table->columnWidth(index.column()), table->rowHeight(index.row()));
    delegate->initStyleOption(&option, index);
    return option.text;
}

} // namespace

class TestWindowSizeAndTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void layoutWholeAtEverySize_data();
    void layoutWholeAtEverySize();
    void neverSmallerThanTheDescribedSize();
    void maximiseAndBack();
    void sizeAndPlaceKeptForTheNextStart();
    void columnWidthsFollowTheView_data();
    void columnWidthsFollowTheView();

    void headersAndTitlesShowAt1280();
    void dailyStartShownOnBothTabs();
    void dailyStartPartsWholeAtEverySize_data();
    void dailyStartPartsWholeAtEverySize();
    void stateAndNameCellsWholeAtEverySize_data();
    void stateAndNameCellsWholeAtEverySize();

    void trayFollowsTheRunAndPausesIt();
    void minimiseDuringRun_data();
    void minimiseDuringRun();
    void closeDuringRunAsks_data();
    void closeDuringRunAsks();
    void closeQuestionLeftOpen_data();
    void closeQuestionLeftOpen();
    void closeDuringCountdownAsks_data();
    void closeDuringCountdownAsks();

private:
    std::unique_ptr<CShowMainWin> newWindow(bool tray);
    // The window at `size` on `tab`'s page, the demo catalogue's first products in its table.
    std::unique_ptr<CShowMainWin> windowWithRows(const QSize& size, const QString& tab, GrabTab** page);
    // Logs the demo account in and fills the enumerated table with list page 1, all ticked.
    bool logInAndCollect(CShowMainWin& window);
    // Starts the enumerated run and takes each step at the start of its pass, in the run's own wait.
    // Returns the pass the run ended in (-1 when a step was not reached).
    using Step = QPair<int, std::function<void()>>;
    int runWith(CShowMainWin& window, const QList<Step>& steps);

    DemoSiteFixture m_site;
    DemoProgramFolder m_folder;
};

void TestWindowSizeAndTray::initTestCase()
{
    QVERIFY(m_site.isRunning());
    QVERIFY(m_folder.prepare(m_site.site(), "enum_jianlou=0\n"));
    // The title bar's buttons take their size from their pictures.
    const QString icons = qEnvironmentVariable("KORVEL_BIN_DIR") + QStringLiteral("/icon");
    QDirIterator it(icons, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The part after the icon folder's path is kept, so a picture in a subfolder lands in the
        // same subfolder: "/title/set.ico" is appended to the target's "/icon". QFile::copy()
        // creates no folders, hence the mkpath() before it.
        const QString target = m_folder.path() + QStringLiteral("/icon") + source.mid(icons.size());
        QDir().mkpath(QFileInfo(target).path());
        QVERIFY(QFile::copy(source, target));
    }
}

void TestWindowSizeAndTray::cleanupTestCase()
{
    // newWindow() overrides the tray answer for the whole process, so the override is lifted after
    // the last case.
    RunTray::resetDesktopHasTrayForTests();
}

void TestWindowSizeAndTray::init()
{
    // Closing a window during a run, or the watchdog in runWith(), can leave the program marked as
    // closing. That state is shared by the whole process and would reach the next case.
    AppShutdown::resetForTests();
    MessageBoxes::clearShown();
    // Each case starts as the first start did.
    QFile::remove(m_folder.path() + QStringLiteral("/window.ini"));
}

std::unique_ptr<CShowMainWin> TestWindowSizeAndTray::newWindow(bool tray)
{
    // Has to come before the window is built, because whether the window gets a tray icon depends
    // on it. A null result means that the startup steps failed or the window did not appear;
    // callers verify it before going on.
    RunTray::setDesktopHasTrayForTests(tray);
    if (!runStartupSteps())
        return nullptr;
    auto window = std::make_unique<CShowMainWin>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

void TestWindowSizeAndTray::layoutWholeAtEverySize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("columnsWhole");
    // At this size the enumerated table is too narrow for whole columns, so the set-up widths are
    // expected instead of fitted ones.
    QTest::newRow("described size") << QSize(1060, 600) << false;
    QTest::newRow("1280 x 800") << QSize(1280, 800) << true;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << true;
}

void TestWindowSizeAndTray::layoutWholeAtEverySize()
{
    QFETCH(QSize, size);
    QFETCH(bool, columnsWhole);
    auto window = newWindow(false);
    QVERIFY(window);
    window->resize(size);
    QTRY_COMPARE(window->size(), size);
    QCoreApplication::processEvents();

    QCOMPARE(widgetsOutside(window.get()), QStringList());
    // The close button stays in the top right corner.
    const QWidget* close = window->titleWidget()->closeButton();
    QCOMPARE(close->mapTo(window.get(), QPoint(close->width(), 0)), QPoint(size.width() - 5, 0));

    // Extra height goes to the tables: what is below them keeps its size.
    const QList<QPair<QWidget*, QTableView*>> tabs
        = {{window->ziPage(), window->ziPage()->table()}, {window->enumPage(), window->enumPage()->table()}};
    for (const auto& [tab, table] : tabs) {
        window->tabWidget()->setCurrentWidget(tab);
        QCoreApplication::processEvents();
        QVERIFY2(table->height() >= size.height() - 300, qPrintable(QString::number(table->height())));
    }

    // Every column shows from 1280 x 800 up; below, the table scrolls sideways (the states whole,
    // stateAndNameCellsWholeAtEverySize).
    QTableView* table = window->enumPage()->table();
    QCOMPARE(everyColumnWhole(table), columnsWhole);
    window->close();
}

void TestWindowSizeAndTray::neverSmallerThanTheDescribedSize()
{
    auto window = newWindow(false);
    QVERIFY(window);
    QCOMPARE(window->size(), CShowMainWin::defaultSize());
    QCOMPARE(window->minimumSize(), CShowMainWin::defaultSize());
    // Smaller than the minimum both ways. QWidget::resize() limits the request to the minimum
    // size, so the window keeps its default size.
    window->resize(800, 500);
    QCoreApplication::processEvents();
    QCOMPARE(window->size(), CShowMainWin::defaultSize());
    window->close();
}

void TestWindowSizeAndTray::maximiseAndBack()
{
    auto window = newWindow(false);
    QVERIFY(window);
    QVERIFY(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    TitleWidget* title = window->titleWidget();
    QCOMPARE(title->maxButton()->toolTip(), QStringLiteral("最大化"));

    QTest::mouseClick(title->maxButton(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(window->isMaximized());
    // The tooltip names what the next click will do, so it has to change with the window's state,
    // also when a double click on the bar caused the change.
    QCOMPARE(title->maxButton()->toolTip(), QStringLiteral("还原"));

    // A double click on the bar gives the window back its size.
    QTest::mouseDClick(title, Qt::LeftButton, {}, QPoint(200, 10));
    QTRY_VERIFY(!window->isMaximized());
    QCOMPARE(title->maxButton()->toolTip(), QStringLiteral("最大化"));
    QTest::mouseDClick(title, Qt::LeftButton, {}, QPoint(200, 10));
    QTRY_VERIFY(window->isMaximized());
    window->close();
}

void TestWindowSizeAndTray::sizeAndPlaceKeptForTheNextStart()
{
    {
        // Each block stands for one start of the program: its window is destroyed at the closing
        // brace before the next one is built. init() does not run in between, so window.ini
        // carries over from block to block.
        auto window = newWindow(false);
        QVERIFY(window);
        window->setGeometry(QRect(QPoint(30, 40), QSize(1300, 850)));
        QTRY_COMPARE(window->size(), QSize(1300, 850));
        window->close();
    }
    {
        auto window = newWindow(false);
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(1300, 850));
        QCOMPARE(window->pos(), QPoint(30, 40));
        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
        // The process may end without closing the window (the close button ends it at once).
        QTest::qWait(800);
    }
    {
        auto window = newWindow(false);
        QVERIFY(window);
        QTRY_VERIFY(window->isMaximized());
        window->showNormal();
        // The normal size set two starts earlier must survive a start that ended maximised;
        // storing only the maximised size would lose it.
        QTRY_COMPARE(window->size(), QSize(1300, 850));
        window->close();
    }
    // What cannot be read gives the described size.
    QSettings(m_folder.path() + QStringLiteral("/window.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("window/geometry"), QByteArray("not a geometry"));
    // The temporary QSettings writes its file when it is destroyed at the end of the statement
    // above, so this window already finds the unreadable value.
    auto window = newWindow(false);
    QVERIFY(window);
    QCOMPARE(window->size(), CShowMainWin::defaultSize());
    window->close();
}

void TestWindowSizeAndTray::columnWidthsFollowTheView_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("nameNeeds"); // the first text column's widest row; 0: not measured
    QTest::addColumn<QList<int>>("widths");
    // Set up 100, 50, 50, 100; states 1 and 2 need 80 and 70; text columns 0 and 3 have floors of
    // 60 (least width with every column shown: 270).
    QTest::newRow("too narrow: floors, scrolled") << 250 << 0 << QList<int> {60, 80, 70, 60};
    QTest::newRow("just wide enough") << 270 << 0 << QList<int> {60, 80, 70, 60};
    QTest::newRow("toward the set-up widths alike") << 290 << 0 << QList<int> {70, 80, 70, 70};
    QTest::newRow("odd pixel lands in the last") << 291 << 0 << QList<int> {70, 80, 70, 71};
    QTest::newRow("set-up widths") << 350 << 0 << QList<int> {100, 80, 70, 100};
    QTest::newRow("wider: text columns share") << 450 << 0 << QList<int> {150, 80, 70, 150};
    QTest::newRow("name measured: too narrow") << 250 << 130 << QList<int> {60, 80, 70, 60};
    QTest::newRow("name grows first") << 300 << 130 << QList<int> {90, 80, 70, 60};
    QTest::newRow("name whole, link at its floor") << 340 << 130 << QList<int> {130, 80, 70, 60};
    QTest::newRow("then the link toward its width") << 370 << 130 << QList<int> {130, 80, 70, 90};
    QTest::newRow("the rest to the link, not the whole name") << 500 << 130 << QList<int> {130, 80, 70, 220};
    QTest::newRow("short names keep their set-up width") << 450 << 50 << QList<int> {100, 80, 70, 200};
}

void TestWindowSizeAndTray::columnWidthsFollowTheView()
{
    QFETCH(int, available);
    QFETCH(int, nameNeeds);
    QFETCH(QList<int>, widths);
    const ColumnFitter::Plan plan {{100, 50, 50, 100}, {1, 2}, {0, 3}, {60, 60}};
    QCOMPARE(ColumnFitter::widthsFor(plan, available, {80, 70}, nameNeeds), widths);
}

// At 1280 x 800 both tables give every column at least its header's text and fill the view: no
// header cut at its ends, no empty room beside cut titles.
void TestWindowSizeAndTray::headersAndTitlesShowAt1280()
{
    auto window = newWindow(false);
    QVERIFY(window);
    window->resize(1280, 800);
    QTabWidget* tabs = window->findChild<QTabWidget*>();
    QVERIFY(tabs);
    const QList<QPair<QWidget*, QTableView*>> tables
        = {{window->historyPage(), window->historyPage()->view()}, {window->enumPage(), window->enumPage()->table()}};
    for (const auto& [page, table] : tables) {
        QVERIFY(table);
        tabs->setCurrentWidget(page);
        QHeaderView* header = table->horizontalHeader();
        QTRY_VERIFY(table->viewport()->width() > 600);
        QTRY_VERIFY2(header->length() >= table->viewport()->width(),
            qPrintable(QStringLiteral("%1 < %2").arg(header->length()).arg(table->viewport()->width())));
        for (int column = 0; column < header->count(); ++column) {
            // The product table's text columns (names, links); every column of the history.
            const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
            const bool text = title.contains(QStringLiteral("链接")) || title.contains(QStringLiteral("名称"));
            if (header->isSectionHidden(column) || (page != window->historyPage() && !text))
                continue;
            if (page == window->historyPage()) {
                QVERIFY2(header->sectionSize(column) >= ColumnFitter::headerWidth(table, column), qPrintable(title));
                continue;
            }
            // The product table's header may wrap a text wider than its column onto a second line.
            QFont bold = header->font();
            bold.setBold(true);
            const QRect wrapped = QFontMetrics(bold).boundingRect(
                QRect(0, 0, header->sectionSize(column) - 4, 1000), Qt::AlignCenter | Qt::TextWordWrap, title);
            QVERIFY2(wrapped.width() <= header->sectionSize(column) - 4 && wrapped.height() <= header->height() - 4,
                qPrintable(QStringLiteral("%1: %2x%3 in %4x%5")
                               .arg(title)
                               .arg(wrapped.width())
                               .arg(wrapped.height())
                               .arg(header->sectionSize(column))
                               .arg(header->height())));
        }
    }
    window->close();
}

// Both tabs show the daily start at 1280 x 800: "每天", and once it is on its days, limits and next
// start, each whole inside the window (the enumerated tab places the bar's parts in its own box).
void TestWindowSizeAndTray::dailyStartShownOnBothTabs()
{
    auto window = newWindow(false);
    QVERIFY(window);
    window->resize(1280, 800);
    QTabWidget* tabs = window->findChild<QTabWidget*>();
    QVERIFY(tabs);
    for (GrabTab* page : {static_cast<GrabTab*>(window->enumPage()), static_cast<GrabTab*>(window->ziPage())}) {
        tabs->setCurrentWidget(page);
        TimedStartBar* bar = page->timedStartBar();
        QTRY_VERIFY(bar->dailyCheckBox()->isVisible());
        QVERIFY(!bar->scheduleRow()->isVisible());
        DailySchedule everyDay;
        everyDay.enabled = true;
        everyDay.time = QTime::currentTime().addSecs(3600);
        // Shown as the setting says, as at start.
        Settings::instance().set(
            page == window->enumPage() ? Settings::EnumSchedule : Settings::ZiSchedule, everyDay.toText());
        QVERIFY(bar->dailyCheckBox()->isChecked());
        QTRY_VERIFY(bar->scheduleRow()->isVisible() && bar->nextStartLabel()->isVisible());
        for (QWidget* part : QList<QWidget*> {bar->dailyCheckBox(), bar->scheduleRow(), bar->nextStartLabel()}) {
            const QRect placed(part->mapTo(window.get(), QPoint(0, 0)), part->size());
            QVERIFY2(window->rect().contains(placed),
                qPrintable(QStringLiteral("%1,%2 %3x%4")
                               .arg(placed.x())
                               .arg(placed.y())
                               .arg(placed.width())
                               .arg(placed.height())));
        }
        Settings::instance().set(
            page == window->enumPage() ? Settings::EnumSchedule : Settings::ZiSchedule, DailySchedule().toText());
        QVERIFY(!bar->schedule()->isActive());
    }
    window->close();
}

// Every size and tab: sizes of the window as it starts, on a common laptop and maximised on a
// full-HD screen.
void addSizesAndTabs()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("tab");
    for (const QSize& size : {QSize(1060, 600), QSize(1280, 800), QSize(1920, 1080)}) {
        for (const QString& tab : {QStringLiteral("enum"), QStringLiteral("zi")}) {
            const QByteArray name = QStringLiteral("%1 %2x%3").arg(tab).arg(size.width()).arg(size.height()).toUtf8();
            QTest::newRow(name.constData()) << size << tab;
        }
    }
}

void TestWindowSizeAndTray::dailyStartPartsWholeAtEverySize_data()
{
    addSizesAndTabs();
}

// With "每天" on, every part of the timed start shows whole: inside the window and its boxes, none
// on another, none squeezed below the size its text needs (the limits' boxes, the next-start text).
void TestWindowSizeAndTray::dailyStartPartsWholeAtEverySize()
{
    QFETCH(QSize, size);
    QFETCH(QString, tab);
    GrabTab* page = nullptr;
    auto window = windowWithRows(size, tab, &page);
    QVERIFY(window);
    TimedStartBar* bar = page->timedStartBar();
    DailySchedule schedule;
    schedule.enabled = true;
    schedule.time = QTime::currentTime().addSecs(3600);
    schedule.days = DailySchedule::kEveryDay;
    schedule.stopAfterPasses = 30;
    Settings::instance().set(
        tab == QLatin1String("enum") ? Settings::EnumSchedule : Settings::ZiSchedule, schedule.toText());
    QTRY_VERIFY(bar->scheduleRow()->isVisible() && bar->nextStartLabel()->isVisible());
    QTRY_VERIFY(!bar->nextStartLabel()->text().isEmpty());
    QCOMPARE(bar->scheduleRow()->minutesSpinBox()->text(), QStringLiteral("不限时长"));
    QCOMPARE(bar->scheduleRow()->passesSpinBox()->text(), QStringLiteral("30 轮"));
    QCoreApplication::processEvents();

    QList<QWidget*> parts = {bar->timeEdit(), bar->startButton(), bar->dailyCheckBox(),
        bar->scheduleRow()->minutesSpinBox(), bar->scheduleRow()->passesSpinBox(), bar->nextStartLabel()};
    for (int day = 1; day <= 7; ++day)
        parts << bar->scheduleRow()->dayButton(day);
    if (tab == QLatin1String("enum"))
        parts << bar->scheduleRow()->collectCheckBox();
    QList<QPair<QWidget*, QRect>> placed;
    for (QWidget* part : parts) {
        const QString name = QString::fromLatin1(part->metaObject()->className()) + QLatin1Char(' ')
            + part->property("text").toString();
        QVERIFY2(part->isVisible(), qPrintable(name));
        const QRect rect = placedWhole(part, window.get());
        QVERIFY2(!rect.isEmpty(), qPrintable(name + QStringLiteral(" cut")));
        auto* label = qobject_cast<QLabel*>(part);
        if (label && label->wordWrap()) {
            QVERIFY2(part->height() >= label->heightForWidth(part->width()), qPrintable(name));
        } else {
            // Fixed-size buttons are drawn at their size; the rest needs what their text needs.
            const QSize needs = part->minimumSize().isEmpty() || part->minimumSize() != part->maximumSize()
                ? part->minimumSizeHint()
                : part->minimumSize();
            QVERIFY2(part->width() >= needs.width() && part->height() >= needs.height(),
                qPrintable(QStringLiteral("%1: %2x%3 < %4x%5")
                               .arg(name)
                               .arg(part->width())
                               .arg(part->height())
                               .arg(needs.width())
                               .arg(needs.height())));
        }
        if (qobject_cast<QSpinBox*>(part))
            QVERIFY2(part->width() >= part->sizeHint().width(), qPrintable(name));
        for (const auto& [other, otherRect] : placed)
            QVERIFY2(!rect.intersects(otherRect),
                qPrintable(name + QStringLiteral(" on ") + QString::fromLatin1(other->metaObject()->className())
                    + QLatin1Char(' ') + other->property("text").toString()));
        placed.append({part, rect});
    }
    Settings::instance().set(
        tab == QLatin1String("enum") ? Settings::EnumSchedule : Settings::ZiSchedule, DailySchedule().toText());
    window->close();
}

void TestWindowSizeAndTray::stateAndNameCellsWholeAtEverySize_data()
{
    addSizesAndTabs();
}

// Every state a run writes shows whole in its cell at every size; from 1280 x 800 up, the names
// show whole too (the state columns then have no room to spare).
void TestWindowSizeAndTray::stateAndNameCellsWholeAtEverySize()
{
    QFETCH(QSize, size);
    QFETCH(QString, tab);
    GrabTab* page = nullptr;
    auto window = windowWithRows(size, tab, &page);
    QVERIFY(window);
    QTableView* table = page->table();
    ProductRowModel* model = page->model();
    const int applyColumn = model->columnOf(ProductRowModel::Field::ApplyState);
    const int productColumn = model->columnOf(ProductRowModel::Field::ProductState);
    const QList<QPair<int, QStringList>> states
        = {{applyColumn, ColumnFitter::applyStateTexts()}, {productColumn, ColumnFitter::productStateTexts()}};
    for (const auto& [column, texts] : states) {
        QVERIFY(texts.size() >= 5);
        for (const QString& text : texts) {
            model->updateRow(0, [&](ProductRow& row) {
                (column == applyColumn ? row.applyState : row.productState)
                    = {text, ProductRowModel::resultColour(), true, QString()};
            });
            QCOMPARE(shownText(table, model->index(0, column)), text);
        }
    }
    // At the window's first size the table scrolls sideways; the states come before the links and
    // show without scrolling.
    QVERIFY2(table->columnViewportPosition(applyColumn) + table->columnWidth(applyColumn) <= table->viewport()->width(),
        qPrintable(QStringLiteral("%1 + %2 > %3")
                       .arg(table->columnViewportPosition(applyColumn))
                       .arg(table->columnWidth(applyColumn))
                       .arg(table->viewport()->width())));
    if (size.width() < 1280) {
        window->close();
        return;
    }
    const int nameColumn = model->columnOf(ProductRowModel::Field::Title);
    QTRY_VERIFY(table->horizontalHeader()->length() <= table->viewport()->width());
    int widest = 0;
    QString widestName;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, nameColumn);
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.widget = table;
        const int needs = table->itemDelegateForIndex(index)->sizeHint(option, index).width();
        if (needs > widest) {
            widest = needs;
            widestName = index.data().toString();
        }
    }
    // The columns follow the rows once they have stopped coming.
    QTRY_VERIFY2(widest <= table->columnWidth(nameColumn),
        qPrintable(QStringLiteral("%1: %2 > %3").arg(widestName).arg(widest).arg(table->columnWidth(nameColumn))));
    window->close();
}

std::unique_ptr<CShowMainWin> TestWindowSizeAndTray::windowWithRows(
    const QSize& size, const QString& tab, GrabTab** page)
{
    auto window = newWindow(false);
    if (!window)
        return nullptr;
    window->resize(size);
    *page = tab == QLatin1String("enum") ? static_cast<GrabTab*>(window->enumPage()) : window->ziPage();
    window->tabWidget()->setCurrentWidget(*page);
    // A list page's worth of the demo's products, ticked, the first one being applied for.
    QList<ProductRow> rows;
    for (const DemoProduct& product : m_site.site().catalog().products().mid(0, 20)) {
        ProductRow row;
        row.title = product.title;
        row.orderPrice = QStringLiteral("256.90");
        row.remaining = QStringLiteral("190份");
        row.grabPrice = QStringLiteral("0.00");
        row.applyState = {QStringLiteral("待申请"), ProductRowModel::collectedColour(), false, QString()};
        row.productState = {QStringLiteral("我要抢购"), ProductRowModel::collectedColour(), false, QString()};
        row.link = m_site.site().productUrl(product.id);
        row.imageLink = m_site.site().imageUrl(product.id);
        row.checked = true;
        rows << row;
    }
    (*page)->model()->appendRows(rows);
    if (!QTest::qWaitFor([&] { return window->size() == size; }, 5000))
        return nullptr;
    QCoreApplication::processEvents();
    return window;
}

bool TestWindowSizeAndTray::logInAndCollect(CShowMainWin& window)
{
    for (QPushButton* button : window.loginPanel()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("登录"))
            button->click();
    }
    if (!QTest::qWaitFor([] { return G_LOGGED_IN; }, 60000))
        return false;
    EnumQiangPage* page = window.enumPage();
    page->fromPageEdit()->setText(QStringLiteral("1"));
    page->toPageEdit()->setText(QStringLiteral("1"));
    page->collectButton()->click();
    QTest::qWaitFor([page] { return !page->isCollecting(); }, 120000);
    page->selectAllButton()->click();
    return page->model()->rowCount() > 0 && page->hasCheckedRow();
}

int TestWindowSizeAndTray::runWith(CShowMainWin& window, const QList<Step>& steps)
{
    GrabRunEngine* run = window.enumPage()->grabRun();
    int taken = 0;
    // Queued: the step sees the pass as every other observer of the run has taken it.
    QMetaObject::Connection passes = connect(
        run, &GrabRunEngine::passStarted, this,
        [&](int pass) {
            while (taken < steps.size() && steps.at(taken).first <= pass)
                steps.at(taken++).second();
        },
        Qt::QueuedConnection);
    int endedIn = 0;
    QMetaObject::Connection ended = connect(run, &GrabRunEngine::runEnded, this, [&] { endedIn = run->pass(); });
    RunWatchdog watchdog([] { AppShutdown::markClosing(); });
    window.enumPage()->grabButton()->click();
    waitForRunEnd(run);
    disconnect(passes);
    disconnect(ended);
    return taken == steps.size() ? endedIn : -1;
}

void TestWindowSizeAndTray::trayFollowsTheRunAndPausesIt()
{
    auto window = newWindow(true);
    QVERIFY(window);
    RunTray* tray = window->tray();
    QVERIFY(tray);
    QCOMPARE(tray->toolTip(), QStringLiteral("未在抢购"));
    QVERIFY(!tray->pauseAction()->isEnabled());
    QCOMPARE(tray->menu()->actions().first()->text(), QStringLiteral("显示主窗口"));
    // A won product's notice, where it goes to the tray, goes by this icon: one icon only.
    QCOMPARE(DesktopNotifier::instance()->trayIcon(), tray->icon());
    QVERIFY(logInAndCollect(*window));

    QString duringRun;
    bool pauseEnabled = false;
    const int endedIn = runWith(*window, {{2, [&] {
                                               duringRun = tray->toolTip();
                                               pauseEnabled = tray->pauseAction()->isEnabled();
                                               tray->pauseAction()->trigger();
                                           }}});
    QCOMPARE(duringRun, QStringLiteral("枚举抢购 第2轮"));
    QVERIFY(pauseEnabled);
    // Paused without a question, in the pass it was asked in.
    QCOMPARE(endedIn, 2);
    QVERIFY(MessageBoxes::shown().isEmpty() || !MessageBoxes::shown().last().text.contains(QStringLiteral("暂停")));
    QCOMPARE(tray->toolTip(), QStringLiteral("未在抢购"));
    QVERIFY(!tray->pauseAction()->isEnabled());
    QVERIFY(!window->enumPage()->pauseRequested());
    window->close();
    window.reset();
    QVERIFY(!DesktopNotifier::instance()->trayIcon());
}

void TestWindowSizeAndTray::minimiseDuringRun_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<int>("setting");
    QTest::addColumn<bool>("hidden");
    // Minimising hides the window only with both a tray and the setting; without a tray there
    // would be no icon to bring it back with.
    QTest::newRow("tray, setting on") << true << 1 << true;
    QTest::newRow("tray, setting off") << true << 0 << false;
    QTest::newRow("no tray") << false << 1 << false;
}

void TestWindowSizeAndTray::minimiseDuringRun()
{
    QFETCH(bool, tray);
    QFETCH(int, setting);
    QFETCH(bool, hidden);
    auto window = newWindow(tray);
    QVERIFY(window);
    // After the window read the configuration.
    G_MIN_TO_TRAY = setting;
    QCOMPARE(window->tray() != nullptr, tray);
    QVERIFY(logInAndCollect(*window));

    bool hiddenDuringRun = false;
    bool shownAgain = false;
    const int endedIn = runWith(*window,
        {{1, [&] { window->titleWidget()->minButton()->click(); }},
            // The run went on while the window was away.
            {2,
                [&] {
                    hiddenDuringRun = window->isHidden();
                    if (window->tray())
                        window->tray()->showAction()->trigger();
                    else
                        window->showFromTray();
                }},
            {3, [&] {
                 shownAgain = window->isVisible() && !window->isMinimized();
                 window->pauseRun();
             }}});
    QCOMPARE(endedIn, 3);
    QCOMPARE(hiddenDuringRun, hidden);
    QVERIFY(shownAgain);
    window->close();
}

void TestWindowSizeAndTray::closeDuringRunAsks_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("no: the run goes on") << false;
    QTest::newRow("yes: the run stops and the window closes") << true;
}

void TestWindowSizeAndTray::closeDuringRunAsks()
{
    QFETCH(bool, answer);
    auto window = newWindow(true);
    QVERIFY(window);
    QVERIFY(logInAndCollect(*window));
    // Closed between runs: no question.
    MessageBoxes::clearShown();

    GrabRunEngine::EndReason reason = GrabRunEngine::Abandoned;
    connect(window->enumPage()->grabRun(), &GrabRunEngine::runEnded, this,
        [&](GrabRunEngine::EndReason why) { reason = why; });
    bool visibleAfterAnswer = false;
    int passAtAnswer = 0;
    QList<Step> steps = {{1, [&] {
                              MessageBoxes::queueQuestionAnswer(answer);
                              window->close();
                              visibleAfterAnswer = window->isVisible();
                              passAtAnswer = window->enumPage()->grabRun()->pass();
                          }}};
    if (!answer)
        steps.append({2, [&] { window->pauseRun(); }});
    const int endedIn = runWith(*window, steps);
    QVERIFY(!MessageBoxes::shown().isEmpty());
    QVERIFY2(
        MessageBoxes::shown().first().text.contains(kCloseQuestion), qPrintable(MessageBoxes::shown().first().text));
    QCOMPARE(visibleAfterAnswer, !answer);
    if (answer) {
        QCOMPARE(reason, GrabRunEngine::Closing);
        QCOMPARE(endedIn, passAtAnswer);
    } else {
        QCOMPARE(reason, GrabRunEngine::Paused);
        QVERIFY(endedIn > passAtAnswer);
        // Between runs the window closes without a question.
        MessageBoxes::clearShown();
        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(MessageBoxes::shown().isEmpty());
    }
}

// The close question left open does not hold the run: passes go on until it is answered, and the
// answer then closes the window or leaves the run going.
void TestWindowSizeAndTray::closeQuestionLeftOpen()
{
    QFETCH(bool, answer);
    auto window = newWindow(true);
    QVERIFY(window);
    QVERIFY(logInAndCollect(*window));
    MessageBoxes::clearShown();
    MessageBoxes::setHoldAsked(true);

    GrabRunEngine::EndReason reason = GrabRunEngine::Abandoned;
    connect(window->enumPage()->grabRun(), &GrabRunEngine::runEnded, this,
        [&](GrabRunEngine::EndReason why) { reason = why; });
    bool heldAtFirst = false;
    bool openWhileRunning = false;
    bool visibleAfterAnswer = true;
    QList<Step> steps = {{1,
                             [&] {
                                 window->close();
                                 heldAtFirst = window->isVisible() && MessageBoxes::hasHeld();
                             }},
        {3, [&] {
             openWhileRunning = window->isVisible() && MessageBoxes::hasHeld();
             QVERIFY(MessageBoxes::answerHeld(answer));
             visibleAfterAnswer = window->isVisible();
         }}};
    if (!answer)
        steps.append({4, [&] { window->pauseRun(); }});
    const int endedIn = runWith(*window, steps);
    MessageBoxes::setHoldAsked(false);
    QVERIFY(heldAtFirst);
    QVERIFY(openWhileRunning);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().first().text.contains(kCloseQuestion));
    QCOMPARE(visibleAfterAnswer, !answer);
    if (answer) {
        QCOMPARE(reason, GrabRunEngine::Closing);
        QCOMPARE(endedIn, 3);
    } else {
        QCOMPARE(reason, GrabRunEngine::Paused);
        QCOMPARE(endedIn, 4);
        window->close();
        QVERIFY(!window->isVisible());
    }
}

void TestWindowSizeAndTray::closeQuestionLeftOpen_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("no: the run goes on") << false;
    QTest::newRow("yes: the window closes") << true;
}

void TestWindowSizeAndTray::closeDuringCountdownAsks_data()
{
    QTest::addColumn<bool>("ziTab");
    QTest::addColumn<bool>("daily");
    QTest::addColumn<bool>("answer");
    QTest::newRow("enumerated, no: the countdown goes on") << false << false << false;
    QTest::newRow("enumerated, yes: the window closes") << false << false << true;
    QTest::newRow("custom, yes: the window closes") << true << false << true;
    QTest::newRow("daily start, no: it keeps waiting") << false << true << false;
    QTest::newRow("custom daily start, yes: the window closes") << true << true << true;
}

// A timed start counting down, or a daily start waiting for its time, is lost with the window:
// closing asks first, as during a run.
void TestWindowSizeAndTray::closeDuringCountdownAsks()
{
    QFETCH(bool, ziTab);
    QFETCH(bool, daily);
    QFETCH(bool, answer);
    auto window = newWindow(true);
    QVERIFY(window);
    GrabTab* page = ziTab ? static_cast<GrabTab*>(window->ziPage()) : static_cast<GrabTab*>(window->enumPage());
    TimedStart* countdown = page->timedStartBar()->countdown();
    ScheduledStart* schedule = page->timedStartBar()->schedule();
    const QTime inAnHour = QTime::currentTime().addSecs(3600);
    if (daily) {
        DailySchedule everyDay;
        everyDay.enabled = true;
        everyDay.time = inAnHour;
        schedule->setSchedule(everyDay);
        QVERIFY(schedule->isActive());
    } else {
        QString error;
        QVERIFY2(countdown->start(inAnHour.toString(QStringLiteral("HH:mm:ss")), &error), qPrintable(error));
        QVERIFY(countdown->isActive());
    }

    MessageBoxes::clearShown();
    MessageBoxes::queueQuestionAnswer(answer);
    window->close();
    QCOMPARE(MessageBoxes::shown().size(), 1);
    const QString question = daily ? kDailyStartCloseQuestion : kCountdownCloseQuestion;
    QVERIFY2(MessageBoxes::shown().first().text.contains(question), qPrintable(MessageBoxes::shown().first().text));
    QCOMPARE(window->isVisible(), !answer);
    if (!answer) {
        QVERIFY(daily ? schedule->isActive() : countdown->isActive());
        // With nothing waiting the window closes without a question.
        if (daily)
            schedule->setSchedule(DailySchedule());
        else
            countdown->cancel();
        MessageBoxes::clearShown();
        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(MessageBoxes::shown().isEmpty());
    }
}

KORVEL_WEB_TEST_MAIN(TestWindowSizeAndTray)
#include "test_window_size_and_tray.moc"
