/*
 * Checks the custom-drawn parts of the main window: image buttons, the title bar, the tool tiles
 * and the draggable shadow window. Events are mostly built by hand and sent straight to a widget,
 * so hover, press and release can be placed exactly, even outside the widget. Results are read
 * from signals, state getters, palettes, masks and grabbed pixels. init must copy the icon folder
 * first, because the buttons and tiles load their images from the environment's path.
 */
#include "ui/CToolButton.h"
#include "ui/DropShadowWidget.h"
#include "ui/MyLabel.h"
#include "ui/PushButton2.h"
#include "ui/TitleWidget.h"
#include "ui/UiTestEnv.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Delivers the event synchronously and without the window system, so the handler has finished on
// return and the point may lie outside the target.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& local, Qt::MouseButton button)
{
    // Qt reports the buttons held after the event: a press includes its own button, a release no
    // longer does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Hover is simulated by events alone; the real mouse pointer is not moved.
void sendEnterLeave(QWidget* target, bool enter)
{
    if (enter) {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(target->mapToGlobal(QPoint(1, 1))));
        QCoreApplication::sendEvent(target, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(target, &event);
    }
}

// Same size and every channel within a few levels (blending may round differently).
bool looksAlike(const QImage& a, const QImage& b)
{
    // Checked first because the loop reads both images with the coordinates of the first.
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // A difference of 3 in a channel still passes and 4 fails. Alpha is not compared, as
            // both images are already drawn over an opaque background.
            if (qAbs(qRed(p) - qRed(q)) > 3 || qAbs(qGreen(p) - qGreen(q)) > 3 || qAbs(qBlue(p) - qBlue(q)) > 3)
                return false;
        }
    }
    return true;
}

} // namespace

class TestFrameWidgets : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<UiTestEnv> m_env;

private slots:
    void init()
    {
        m_env = std::make_unique<UiTestEnv>();
        // A failed check in init makes Qt Test skip the case, so a missing icon folder is reported
        // here and not as a wrong size or picture later.
        QVERIFY(m_env->copyFromProgram(QStringLiteral("icon")));
    }

    void cleanup() { m_env.reset(); }

    // The press is inside the button in all rows; only the button used and the release point vary.
    // The image is 28 pixels wide, so columns run from 0 to 27 and x = 28 is the first one
    // outside.
    void imageButtonClicksOnlyOnReleaseInside_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<int>("clicks");
        QTest::newRow("left, release inside") << Qt::LeftButton << QPoint(5, 5) << 1;
        QTest::newRow("left, release outside") << Qt::LeftButton << QPoint(300, 300) << 0;
        QTest::newRow("left, release just past the right edge") << Qt::LeftButton << QPoint(28, 5) << 0;
        QTest::newRow("right, release inside") << Qt::RightButton << QPoint(5, 5) << 0;
    }

    void imageButtonClicksOnlyOnReleaseInside()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, releaseAt);
        QFETCH(int, clicks);
        PushButton2 push;
        // The path has no suffix or extension: the button finds its images from this base name and
        // takes its size from them.
        push.loadPixmap(m_env->path() + QStringLiteral("/icon/sysButton/close"));
        QCOMPARE(push.size(), QSize(28, 20));
        QSignalSpy spy(&push, &QPushButton::clicked);
        sendMouse(&push, QEvent::MouseButtonPress, QPoint(5, 5), button);
        sendMouse(&push, QEvent::MouseButtonRelease, releaseAt, button);
        QCOMPARE(spy.count(), clicks);
    }

    // Compares the real painting with a picture composed here from the same files, once for each
    // of the three states.
    void imageButtonPaintsTheImageOfItsState()
    {
        const QString base = m_env->path() + QStringLiteral("/icon/sysButton/min");
        // On the window's blue, as in the title bar.
        QWidget window;
        QPalette blue = window.palette();
        blue.setColor(QPalette::Window, QColor(73, 165, 236));
        window.setPalette(blue);
        window.setAutoFillBackground(true);
        window.resize(60, 40);
        // The window owns the button as its parent, so it must not be deleted here.
        auto* button = new PushButton2(&window);
        PushButton2& push = *button;
        push.loadPixmap(base);
        push.move(10, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // What the button should show: the state's image over its background.
        auto expected = [&push, &base](const char* suffix) {
            QImage image(push.size(), QImage::Format_ARGB32);
            // The window's colour goes in first because the image is blended over it; without it,
            // transparent pixels would differ from the grabbed ones.
            image.fill(QColor(73, 165, 236));
            QPainter painter(&image);
            painter.drawImage(image.rect(), QImage(base + QLatin1String(suffix) + QStringLiteral(".png")));
            return image;
        };
        auto painted = [&window, &push] {
            // Grabs the area from the window and not from the button, so the parent's background
            // is part of the picture.
            return window.grab(push.geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        // The three images differ, so each state shows its own.
        QVERIFY(!looksAlike(expected(""), expected("_hover")) && !looksAlike(expected("_hover"), expected("_pressed")));
        QVERIFY(looksAlike(painted(), expected("")));

        sendEnterLeave(&push, true);
        QCOMPARE(push.status(), PushButton2::Hover);
        QVERIFY(looksAlike(painted(), expected("_hover")));
        // The middle of the 28 x 20 button, so the release below counts as inside.
        const QPoint centre(14, 10);
        sendMouse(&push, QEvent::MouseButtonPress, centre, Qt::LeftButton);
        QCOMPARE(push.status(), PushButton2::Pressed);
        QVERIFY(looksAlike(painted(), expected("_pressed")));
        sendMouse(&push, QEvent::MouseButtonRelease, centre, Qt::LeftButton);
        // After a release inside the pointer is still over the button, so it returns to Hover;
        // only the leave event brings back Normal.
        QCOMPARE(push.status(), PushButton2::Hover);
        sendEnterLeave(&push, false);
        QCOMPARE(push.status(), PushButton2::Normal);
    }

    void missingImageGivesAnEmptyButton()
    {
        PushButton2 push;
        push.loadPixmap(m_env->path() + QStringLiteral("/icon/sysButton/nothing"));
        // With no image to take a size from, the button shrinks to nothing instead of keeping a
        // default size.
        QCOMPARE(push.size(), QSize(0, 0));
        push.show();
        push.grab(); // painting without an image must not fail
    }

    void titleBarMinimiseAndCloseButtons()
    {
        TitleWidget title;
        title.setTitleText(QStringLiteral("Korvel自动试用软件V2.8"));
        QCOMPARE(title.titleLabel()->text(), QStringLiteral("Korvel自动试用软件V2.8"));
        QCOMPARE(title.height(), 20);
        QCOMPARE(title.closeButton()->toolTip(), QStringLiteral("关闭"));
        QCOMPARE(title.minButton()->toolTip(), QStringLiteral("最小化"));
        QCOMPARE(title.closeButton()->size(), QSize(28, 20));

        // The title bar only announces the wish to minimise; it is a signal for the window that
        // contains it.
        QSignalSpy minSpy(&title, &TitleWidget::sigShowMin);
        QTest::mouseClick(title.minButton(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(minSpy.count(), 1);

        // Pressed on the close button and released elsewhere: the process goes on (a click would end it).
        QSignalSpy closeSpy(title.closeButton(), &QPushButton::clicked);
        sendMouse(title.closeButton(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        // x = -40 lies left of the button, so the press is cancelled.
        sendMouse(title.closeButton(), QEvent::MouseButtonRelease, QPoint(-40, 5), Qt::LeftButton);
        QCOMPARE(closeSpy.count(), 0);
    }

    // A click on the caption or the icon lands on a child widget, not on the tile, yet it has to
    // reach the tile's signal.
    void toolTileEmitsOncePerClick_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("caption") << QStringLiteral("caption");
        QTest::newRow("icon") << QStringLiteral("icon");
        QTest::newRow("surface") << QStringLiteral("surface");
    }

    void toolTileEmitsOncePerClick()
    {
        QFETCH(QString, where);
        QWidget parent;
        auto* tile = new CToolButton(m_env->path() + QStringLiteral("/icon/title/set.ico"), &parent, 70);
        tile->setText(QStringLiteral("<font color='yellow'>功能设置</font>"));
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QCOMPARE(tile->iconLabel()->size(), QSize(32, 32));

        QPoint at;
        QWidget* target = tilePart(tile, where, &at);
        QSignalSpy spy(tile, &CToolButton::myToolClicked);
        // One click must give one signal: a child that reports the click and also passes the event
        // on to the tile would give two.
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QCOMPARE(spy.count(), 1);
        // The release leaves the tile in its hover tint and not in the pressed one.
        QCOMPARE(tile->backgroundAlpha(), 120);
    }

    // The tint keeps one colour and changes only its alpha: 0 at rest, 120 under the mouse, 180
    // while pressed, 120 again after the release and 0 after leaving.
    void toolTileTintFollowsTheMouse()
    {
        CToolButton tile(m_env->path() + QStringLiteral("/icon/title/set.ico"), nullptr, 70);
        QCOMPARE(tile.height(), 70);
        QCOMPARE(tile.backgroundAlpha(), 0);
        sendEnterLeave(&tile, true);
        QCOMPARE(tile.palette().color(QPalette::Window), QColor(255, 193, 37, 120));
        sendMouse(&tile, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
        QCOMPARE(tile.palette().color(QPalette::Window), QColor(255, 193, 37, 180));
        sendMouse(&tile, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::LeftButton);
        QCOMPARE(tile.backgroundAlpha(), 120);
        sendEnterLeave(&tile, false);
        QCOMPARE(tile.palette().color(QPalette::Window), QColor(255, 193, 37, 0));
    }

    void toolTileHasRoundedCorners()
    {
        CToolButton tile(m_env->path() + QStringLiteral("/icon/title/set.ico"), nullptr, 70);
        tile.resize(80, 70);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        // The mask may be set only after the window is exposed, so it is polled and not read once.
        // An empty mask would mean that no shape was set.
        QTRY_VERIFY(!tile.mask().isEmpty());
        QVERIFY(!tile.mask().contains(QPoint(0, 0)));
        // The last pixel of an 80 x 70 tile is (79, 69). The corners are cut away, while the
        // middle of the left edge stays, so the shape is rounded and not simply inset.
        QVERIFY(!tile.mask().contains(QPoint(79, 69)));
        QVERIFY(tile.mask().contains(QPoint(40, 35)));
        QVERIFY(tile.mask().contains(QPoint(0, 35)));
    }

    void missingTileIconLeavesAnEmptyLabel()
    {
        CToolButton tile(m_env->path() + QStringLiteral("/icon/title/none.ico"), nullptr, 70);
        QCOMPARE(tile.iconLabel()->size(), QSize(0, 0));
        QSignalSpy spy(&tile, &CToolButton::myToolClicked);
        tile.setText(QStringLiteral("x"));
        // Emits the label's signal directly: the caption must work as a click target even when the
        // icon could not be loaded.
        emit tile.captionLabel()->clicked();
        QCOMPARE(spy.count(), 1);
    }

    // The right button must leave the window where it is, so its expected move is zero.
    void windowDragsWithTheLeftButton_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("left") << Qt::LeftButton << QPoint(50, 30);
        QTest::newRow("right") << Qt::RightButton << QPoint(0, 0);
    }

    void windowDragsWithTheLeftButton()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, moved);
        DropShadowWidget window;
        window.resize(300, 200);
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read after the window is shown, because the window system may place it elsewhere than at
        // (100, 100).
        const QPoint start = window.pos();
        const QPoint grip(20, 20);
        const QPoint globalGrip = start + grip;

        QMouseEvent press(QEvent::MouseButtonPress, QPointF(grip), QPointF(globalGrip), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
        // A move event names no button as its cause; the held one appears only in the buttons
        // argument, and that is what the drag can test. The global point shifts by (50, 30), so
        // the window has to shift by the same amount.
        QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(50, 30)), QPointF(globalGrip + QPoint(50, 30)),
                         Qt::NoButton, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
        QCOMPARE(window.pos(), start + moved);

        // After the release, moving the mouse no longer drags.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grip), QPointF(globalGrip), button, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &release);
        // The position is taken after the release, so the check below is only about the idle move
        // and holds for both rows.
        const QPoint afterRelease = window.pos();
        // No button is held and the point is further away; a drag that was not ended would shift
        // the window again.
        QMouseEvent idle(QEvent::MouseMove, QPointF(grip + QPoint(90, 90)), QPointF(globalGrip + QPoint(90, 90)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &idle);
        QCOMPARE(window.pos(), afterRelease);
    }
};

// The data functions are matched to their tests by the _data suffix, so both names have to be
// changed together.
QTEST_MAIN(TestFrameWidgets)
#include "test_frame_widgets.moc"
