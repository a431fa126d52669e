// The outside services: the recorder's events, the desktop event log, and SDL haptics with no device.
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

TEST(ServicesRecorder, RecordsEachCallAsItsEventInOrderWithGameTime) {
    double now = 0;
    // The clock lambda holds `now` by reference, so each assignment below moves the stamp of the
    // calls after it: with `now` at 1.5, both levelStarted and vibrate carry 1.5.
    ServiceRecorder recorder([&] { return now; });
    Services services = recorder.services();

    services.analytics->initialise();
    services.publisher->initialised();
    now = 1.5;
    services.publisher->levelStarted(1);
    services.haptics->vibrate(70, 85);
    now = 2.25;
    services.haptics->impactLight();
    services.analytics->designEvent("Level 1 New Build 1");
    now = 40;
    services.publisher->levelCompleted();
    services.publisher->levelFailed();

    // Whole arrays are compared, so a missing, extra or reordered event fails, and so does an
    // unexpected key.
    EXPECT_EQ(recorder.events("haptics"), json::parse(R"([
        {"kind": "vibrate", "ms": 70, "amplitude": 85, "time": 1.5},
        {"kind": "impactLight", "time": 2.25}])"));
    EXPECT_EQ(recorder.events("publisher"), json::parse(R"([
        {"kind": "initialised", "time": 0},
        {"kind": "levelStarted", "level": 1, "time": 1.5},
        {"kind": "levelCompleted", "time": 40},
        {"kind": "levelFailed", "time": 40}])"));
    EXPECT_EQ(recorder.events("analytics"), json::parse(R"([
        {"kind": "initialise", "time": 0},
        {"kind": "design", "id": "Level 1 New Build 1", "time": 2.25}])"));
    // A service name with no events gives an empty array, which is not equal to a JSON null.
    EXPECT_EQ(recorder.events("nothing"), json::array());
    // 2 haptics, 4 publisher and 2 analytics events make 8.
    EXPECT_EQ(recorder.allEvents().size(), 8u);

    ServiceRecorder clockless;
    clockless.levelStarted(2);
    EXPECT_EQ(clockless.events("publisher"), json::parse(R"([{"kind": "levelStarted", "level": 2, "time": 0}])"));
}

// The process id in the path keeps test processes running at the same time apart. SetUp only
// removes the directory, so a test that needs it on disk beforehand must create it.
class ServicesEventLog : public testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("twofold-services-" + std::to_string(getpid()));
    void SetUp() override { fs::remove_all(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // A torn or interleaved line makes json::parse throw, which fails the test; a file that is not
    // there gives an empty vector.
    std::vector<json> lines() const {
        std::vector<json> parsed;
        std::ifstream in(dir / EventLog::kFileName);
        for (std::string line; std::getline(in, line);) parsed.push_back(json::parse(line));
        return parsed;
    }
};

TEST_F(ServicesEventLog, AppendsWholeLinesFromSeveralWritersAndSessions) {
    {
        // Both writers are open on the same directory at once and take turns, so the order checked
        // below holds only if each line reaches the file before the other writer's next one.
        EventLogPublisher publisher(dir.string(), [] { return 3.5; });
        EventLogAnalytics analytics(dir.string());
        publisher.levelStarted(1);
        analytics.designEvent("Level 1 New Build 1");
        publisher.levelCompleted();
    }
    {
        // A later session must add to the log: truncating it on opening would leave 1 line instead
        // of 4.
        DesktopServices nextSession(dir.string());
        nextSession.services().publisher->levelFailed();
        nextSession.services().haptics->impactLight();  // haptics are felt, not logged
    }
    std::vector<json> logged = lines();
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0], json::parse(R"({"service": "publisher", "kind": "levelStarted", "level": 1, "time": 3.5})"));
    EXPECT_EQ(logged[1], json::parse(R"({"service": "analytics", "kind": "design", "id": "Level 1 New Build 1",
                                         "time": 0})"));
    EXPECT_EQ(logged[2]["kind"], "levelCompleted");
    EXPECT_EQ(logged[3]["kind"], "levelFailed");
}

TEST_F(ServicesEventLog, AnUnopenableLogWarnsOnceAndDropsEvents) {
    fs::create_directories(dir);
    // A regular file stands where the log's path needs a directory, so nothing can be created
    // beneath it.
    std::ofstream(dir / "a-file") << "x";
    // Capture starts before the log object exists and is read after its scope closes, so output
    // from its constructor and destructor counts too.
    testing::internal::CaptureStderr();
    {
        EventLogAnalytics analytics((dir / "a-file" / "data").string());
        analytics.initialise();
        analytics.designEvent("Level 1 New Build 1");
    }
    std::string printed = testing::internal::GetCapturedStderr();
    // One newline means one warning for two dropped events; silence would fail as well.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

// On a machine with no rumble device (CI, a desktop): nothing vibrates, no SDL call is made on a device that
// is not there (SDL would record an error), and the haptic subsystem is up only while the object lives, so a
// second session starts it again cleanly.
TEST(ServicesSdlHaptics, IsSafeWithoutADevice) {
    // SDL counts the holders of a subsystem, so another one would keep haptics up after the object
    // is gone and break the last check in the loop.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_HAPTIC), 0u) << "nothing else in the tests holds the haptic subsystem";
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        {
            SdlHaptics haptics;
            // Asked after construction, when the subsystem is up. The skip returns from the whole
            // test, and `haptics` is still destroyed on the way out.
            if (SDL_NumHaptics() > 0) GTEST_SKIP() << "this machine has a haptic device";
            EXPECT_FALSE(haptics.hasDevice());
            EXPECT_NE(SDL_WasInit(SDL_INIT_HAPTIC), 0u) << "the subsystem is up while the haptics live";
            // SDL keeps its last error until it is cleared, so a message left from start-up would
            // otherwise be blamed on the calls below.
            SDL_ClearError();
            haptics.vibrate(70, 85);
            haptics.vibrate(0, 300);
            haptics.vibrate(-5, 0);
            haptics.impactLight();
            EXPECT_STREQ(SDL_GetError(), "") << "a call reached SDL without a device";
        }
        EXPECT_EQ(SDL_WasInit(SDL_INIT_HAPTIC), 0u) << "the subsystem is stopped with the haptics";
    }
}

}  // namespace
