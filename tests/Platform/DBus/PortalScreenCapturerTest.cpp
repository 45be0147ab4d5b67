/*
 * Tests PortalScreenCapturer against a fake desktop portal on a private D-Bus daemon, with a
 * manual scheduler whose time moves only when a test advances it. Each test shows a panel window,
 * asks for a capture, advances the scheduler by the settle time so the capturer makes its
 * Screenshot call, then processes events until the capture's callback has run. Answers set on the
 * fake portal decide what the desktop replies. The tests then check the PNG handed over, the kind
 * of failure, whether the panel was hidden during the call, and whether the portal's file stays or
 * is removed.
 */
#include "Platform/DBus/PortalScreenCapturer.h"

#include "Extensions/Error.h"
#include "support/EventLoop.h"
#include "support/FakeDesktopPortal.h"
#include "support/ManualScheduler.h"
#include "support/PrivateBus.h"
#include "support/ScreenCaptures.h"

#include <QDBusArgument>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Failure = ScreenCapturer::Failure;

// The capture() helper advances the scheduler by exactly this amount, so the same value has to
// reach the capturer for its call to go out after one advance.
constexpr auto settleTime = 150ms;
// Only reached by advancing the manual scheduler, so the give-up test does not wait two real
// minutes.
constexpr auto responseLimit = 2min;

// Yields a Failure only for an Error in ScreenCapturer's own domain; any other exception, or a
// code from another domain, gives nullopt, so a comparison with a Failure cannot match on the code
// alone.
std::optional<Failure> failureOf(std::exception_ptr error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const Error &failure) {
        if (failure.domain() == ScreenCapturer::errorDomain)
            return Failure(failure.code());
    } catch (...) {
    }
    return std::nullopt;
}

// A picture of the screen as the portal would save it: two colours, so that its pixels tell it apart.
QImage screenPicture()
{
    // Columns 32 to 63 of all 48 rows become amber and the left half stays blue, so a mirrored or
    // cropped copy does not compare equal.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(20, 120, 200));
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x)
            picture.setPixelColor(x, y, QColor(240, 180, 30));
    return picture;
}

class PortalScreenCapturerTest : public ::testing::Test
{
protected:
    // The panel is shown and waited on until exposed before any capture, so each test can check
    // that the capturer hides it and brings it back.
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(pictures.isValid());
        panel.setGeometry(100, 100, 200, 40);
        panel.show();
        ASSERT_TRUE(processEventsUntil([&] { return panel.isExposed(); }));
    }

    // client() reuses the connection name, so every call in a test shares one connection; dropping
    // it here keeps it from outliving the test's bus.
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

    QDBusConnection client()
    {
        return QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
    }

    // The portal's file for this picture, as a Screenshot answer: success and its URI.
    FakeDesktopPortal::Answer savesPicture(const QImage &picture)
    {
        // The file is written when the portal is called, not when the answer is made, and
        // savedPath records it so a test can check whether the capturer removed it.
        return [this, picture](const FakeDesktopPortal::Call &) {
            const QString path = QDir(pictures.path()).filePath(QStringLiteral("Screenshot.png"));
            picture.save(path, "PNG");
            savedPath = path;
            return std::pair<uint, QVariantMap>(
                0, {{QStringLiteral("uri"), QUrl::fromLocalFile(path).toString()}});
        };
    }

    // Asks for a picture, lets the panel leave the screen, and waits for the answer.
    Capture capture(PortalScreenCapturer &capturer)
    {
        // recordInto fills result and counts calls; a test that never gets an answer fails the
        // expectation and gets back a result with zero calls.
        Capture result;
        capturer.capture(recordInto(result));
        // The capturer waits out the settle time before it calls the portal; without this advance
        // no Screenshot call is made.
        scheduler.advance(settleTime);
        EXPECT_TRUE(processEventsUntil([&] { return result.calls > 0; }));
        return result;
    }

    PrivateBus bus;
    QTemporaryDir pictures;
    QString savedPath;
    ManualScheduler scheduler;
    QWindow panel;
};

} // namespace

// The portal's picture is the screenshot, taken while the application's windows are away; the
// portal's own file is removed once it is handed over.
TEST_F(PortalScreenCapturerTest, ThePortalsPictureIsTakenWithoutTheApplicationsWindows)
{
    FakeDesktopPortal portal(bus.address(), {FakeDesktopPortal::screenshotInterface});
    ASSERT_TRUE(portal.isServing());
    portal.answerWith(QStringLiteral("Screenshot"), savesPicture(screenPicture()));
    std::optional<bool> panelShownWhileAsked;
    // Runs when the portal receives the call, so it records whether the panel was visible at that
    // moment.
    portal.onCall = [&](const FakeDesktopPortal::Call &) { panelShownWhileAsked = panel.isVisible(); };
    PortalScreenCapturer capturer(client(), scheduler, settleTime, responseLimit);

    const Capture shot = capture(capturer);
    EXPECT_EQ(shot.calls, 1);
    EXPECT_FALSE(shot.error);
    ASSERT_TRUE(shot.png.has_value());
    // Converted to the format screenPicture uses, so that only the pixels decide the comparison.
    const QImage stored = QImage::fromData(*shot.png, "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(stored, screenPicture());
    EXPECT_EQ(panelShownWhileAsked, false) << "the panel is hidden while the desktop takes the picture";
    EXPECT_TRUE(panel.isVisible()) << "and back once it has";
    EXPECT_FALSE(QFile::exists(savedPath)) << "the portal's file is removed";

    const QList<FakeDesktopPortal::Call> asked = portal.callsOf(QStringLiteral("Screenshot"));
    ASSERT_EQ(asked.size(), 1);
    // The options map is the call's last argument and arrives still marshalled, hence the
    // qdbus_cast.
    const QVariantMap options = qdbus_cast<QVariantMap>(asked.first().arguments.last());
    EXPECT_EQ(options.value(QStringLiteral("interactive")), false) << "no dialog to choose an area";
}

// Where the picture could not be stored (a full disk), the portal's file is the person's only copy
// of it: it stays.
TEST_F(PortalScreenCapturerTest, APictureThatCouldNotBeStoredKeepsThePortalsFile)
{
    FakeDesktopPortal portal(bus.address(), {FakeDesktopPortal::screenshotInterface});
    ASSERT_TRUE(portal.isServing());
    portal.answerWith(QStringLiteral("Screenshot"), savesPicture(screenPicture()));
    PortalScreenCapturer capturer(client(), scheduler, settleTime, responseLimit);

    Capture notStored;
    // With stores false the callback reports that the picture was not kept, so the capturer must
    // leave the portal's file in place.
    notStored.stores = false;
    capturer.capture(recordInto(notStored));
    scheduler.advance(settleTime);
    ASSERT_TRUE(processEventsUntil([&] { return notStored.calls > 0; }));
    EXPECT_TRUE(notStored.png.has_value());
    ASSERT_TRUE(QFile::exists(savedPath)) << "the portal's file stays";
    EXPECT_EQ(QImage(savedPath).convertToFormat(QImage::Format_RGB32), screenPicture());
}

TEST_F(PortalScreenCapturerTest, ARefusalACancelOrAPictureThatIsGoneIsNotTaken)
{
    struct Case
    {
        const char *name;
        uint response;
        QVariantMap results;
    };
    // Responses 1 and 2 are a cancel and a refusal; the last two succeed but point at a missing
    // file and at a URI that is not a local file; every case must end as notTaken.
    const Case cases[] = {
        {"cancelled by the person", 1, {}},
        {"refused by the desktop", 2, {}},
        {"a file that is gone",
         0,
         {{QStringLiteral("uri"), QStringLiteral("file:///nonexistent/Screenshot.png")}}},
        {"no file at all", 0, {{QStringLiteral("uri"), QStringLiteral("trash:///Screenshot.png")}}},
    };
    FakeDesktopPortal portal(bus.address(), {FakeDesktopPortal::screenshotInterface});
    ASSERT_TRUE(portal.isServing());
    // The answer reads current when the call arrives, so it has to be set before each capture; it
    // stays null until the loop starts.
    const Case *current = nullptr;
    portal.answerWith(QStringLiteral("Screenshot"), [&current](const FakeDesktopPortal::Call &) {
        return std::pair<uint, QVariantMap>(current->response, current->results);
    });
    PortalScreenCapturer capturer(client(), scheduler, settleTime, responseLimit);
    // One capturer serves every case, so each failed capture has to leave it ready for the next
    // and the panel shown again.
    for (const Case &c : cases) {
        current = &c;
        const Capture shot = capture(capturer);
        EXPECT_FALSE(shot.png.has_value()) << c.name;
        EXPECT_EQ(failureOf(shot.error), Failure::notTaken) << c.name;
        EXPECT_TRUE(panel.isVisible()) << c.name;
    }
}

TEST_F(PortalScreenCapturerTest, WithoutAScreenshotPortalScreenshotsAreUnavailable)
{
    {
        // No portal on the bus at all.
        PortalScreenCapturer capturer(client(), scheduler, settleTime, responseLimit);
        const Capture shot = capture(capturer);
        EXPECT_FALSE(shot.png.has_value());
        EXPECT_EQ(failureOf(shot.error), Failure::unavailable);
        EXPECT_TRUE(panel.isVisible());
    }
    {
        // A portal that has global shortcuts but no screenshots.
        FakeDesktopPortal portal(bus.address(), {FakeDesktopPortal::shortcutsInterface});
        ASSERT_TRUE(portal.isServing());
        PortalScreenCapturer capturer(client(), scheduler, settleTime, responseLimit);
        const Capture shot = capture(capturer);
        EXPECT_EQ(failureOf(shot.error), Failure::unavailable);
        // The Screenshot call still reaches a portal without the screenshot interface, so
        // unavailable is worked out from the call's failure and not from a check made beforehand.
        EXPECT_EQ(portal.callsOf(QStringLiteral("Screenshot")).size(), 1);
    }
}

// A desktop that never answers gets its request closed, and the panel comes back.
TEST_F(PortalScreenCapturerTest, APortalThatDoesNotAnswerIsGivenUp)
{
    FakeDesktopPortal portal(bus.address(), {FakeDesktopPortal::screenshotInterface});
    ASSERT_TRUE(portal.isServing());
    PortalScreenCapturer capturer(client(), scheduler, settleTime, responseLimit);
    Capture shot;
    capturer.capture(recordInto(shot));
    scheduler.advance(settleTime);
    // While the portal stays silent, the panel remains hidden and the callback has not run.
    ASSERT_TRUE(processEventsUntil([&] { return !portal.callsOf(QStringLiteral("Screenshot")).isEmpty(); }));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(shot.calls, 0);

    // shot is checked straight after the advance without processing events, so the give-up, the
    // callback and the panel's return all happen inside advance.
    scheduler.advance(responseLimit);
    EXPECT_EQ(shot.calls, 1);
    EXPECT_EQ(failureOf(shot.error), Failure::notTaken);
    EXPECT_TRUE(panel.isVisible());
    // The request handle of the Screenshot call is the object that must be closed, not the session
    // or the portal.
    const QString request = portal.callsOf(QStringLiteral("Screenshot")).first().requestPath;
    EXPECT_TRUE(processEventsUntil([&] {
        const QList<FakeDesktopPortal::Call> closes = portal.callsOf(QStringLiteral("Close"));
        return !closes.isEmpty() && closes.first().path == request;
    })) << "the request is closed";
}

// An all-black picture shows nothing of the desktop: no screenshot, and nothing to tell.
TEST_F(PortalScreenCapturerTest, AnAllBlackPictureIsNoPicture)
{
    FakeDesktopPortal portal(bus.address(), {FakeDesktopPortal::screenshotInterface});
    ASSERT_TRUE(portal.isServing());
    // Every one of the 64 by 48 pixels is black.
    QImage black(64, 48, QImage::Format_RGB32);
    black.fill(Qt::black);
    portal.answerWith(QStringLiteral("Screenshot"), savesPicture(black));
    PortalScreenCapturer capturer(client(), scheduler, settleTime, responseLimit);
    const Capture shot = capture(capturer);
    EXPECT_FALSE(shot.png.has_value());
    // Neither a PNG nor an error: the callback runs, but nothing is reported as having failed.
    EXPECT_FALSE(shot.error);
    EXPECT_TRUE(QFile::exists(savedPath)) << "the portal's file stays: nothing was stored";
}

// A file of the portal's that cannot be read as a picture (a format without a reader here) is not
// taken, and stays where the portal put it.
TEST_F(PortalScreenCapturerTest, APictureThatCannotBeReadKeepsThePortalsFile)
{
    FakeDesktopPortal portal(bus.address(), {FakeDesktopPortal::screenshotInterface});
    ASSERT_TRUE(portal.isServing());
    portal.answerWith(QStringLiteral("Screenshot"), [this](const FakeDesktopPortal::Call &) {
        // The content is bytes that no image reader here accepts, under a name whose extension
        // matches no installed format.
        savedPath = QDir(pictures.path()).filePath(QStringLiteral("Screenshot.jxl"));
        QFile file(savedPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("\xff\x0a no reader for this") > 0);
        return std::pair<uint, QVariantMap>(0, {{QStringLiteral("uri"), QUrl::fromLocalFile(savedPath).toString()}});
    });
    PortalScreenCapturer capturer(client(), scheduler, settleTime, responseLimit);
    const Capture shot = capture(capturer);
    EXPECT_FALSE(shot.png.has_value());
    EXPECT_EQ(failureOf(shot.error), Failure::notTaken);
    EXPECT_TRUE(QFile::exists(savedPath)) << "the portal's file stays";
}

// Without a session bus no portal can answer: screenshots are unavailable, said at once instead of
// after the wait for a portal that does not answer.
TEST_F(PortalScreenCapturerTest, WithoutASessionBusScreenshotsAreUnavailableAtOnce)
{
    // Connecting to a socket path that does not exist leaves the connection unconnected, which is
    // the state the capturer must detect.
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/pallwyn-session-bus"), QStringLiteral("no bus"));
    ASSERT_FALSE(noBus.isConnected());
    {
        PortalScreenCapturer capturer(noBus, scheduler, settleTime, responseLimit);
        // The scheduler moves only by the settle time, far short of responseLimit, so an answer
        // here shows that no wait for the portal took place.
        const Capture shot = capture(capturer);
        EXPECT_EQ(shot.calls, 1);
        EXPECT_FALSE(shot.png.has_value());
        EXPECT_EQ(failureOf(shot.error), Failure::unavailable);
        EXPECT_TRUE(panel.isVisible());
    }
    // Removes the named connection so it does not outlive the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("no bus"));
}
