/*
 * Brings the plugin and the substitute host into a known state around each test, and builds the
 * pictures tests feed in. SetUp calls plugin(), which loads and binds on its first call only, then
 * resets the host; TearDown audits before it resets again. randomPicture makes its words first and
 * leaves the writing to pictureOf.
 */
#include "tests/support.h"

#include "platform/child_process.h"
#include "platform/os.h"
#include "plugin/host_services.h"

subhost::Plugin& plugin() {
    static subhost::Plugin* loaded = [] {
        subhost::Plugin* p = subhost::load(QVX_PLUGIN_PATH);
        // The plugin code linked into this program for direct calls uses the same host.
        host::bind(subhost::resolver());
        return p;
    }();
    return *loaded;
}

subhost::Plugin& freshPlugin() { return *subhost::load(QVX_PLUGIN_PATH, true); }

int runInChildProcess() {
    // GoogleTest gives null here outside a running test, when there is no name to pass to the
    // child.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return -1;
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Brief: the child prints its failures and its summary only.
    return os::runSelf({"--gtest_filter=" + name, "--gtest_brief=1", kChildProcessFlag});
}

std::string ExecutableFolder() {
    char path[4096];
    if (os::executablePath(path, sizeof path) == 0) return {};
    std::string folder(path);
    // With no separator in the path, npos + 1 wraps to 0 and the folder is empty.
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

void HostTest::SetUp() {
    plugin();
    subhost::reset();
}

void HostTest::TearDown() {
    std::vector<std::string> problems = subhost::audit();
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << "host audit:" << all;
    subhost::reset();
}

subhost::Ref pictureOf(int width, int height, const std::vector<uint32_t>& topDown, int depth) {
    subhost::Ref picture(subhost::makePicture(width, height, depth));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // at() throws when topDown holds fewer than width * height values.
            uint32_t value = topDown.at(static_cast<std::size_t>(y) * width + x);
            if (depth == 32)
                subhost::setWord(picture, x, y, value);
            else
                subhost::setColor(picture, x, y, value);
        }
    return picture;
}

subhost::Ref randomPicture(int width, int height, uint32_t seed) {
    std::vector<uint32_t> words(static_cast<std::size_t>(width) * height);
    // The + 1 gives seed 0 a non-zero start: these shifts turn 0 into 0 for good.
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t& w : words) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        w = state;
    }
    return pictureOf(width, height, words);
}
