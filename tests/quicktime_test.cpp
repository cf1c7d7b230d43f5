// QuickDraw pictures through QuickTime: the library search over the platform's
// hooks, the loader, and both global methods, with a stand-in library of our own
// (tests/standin) in place of QuickTime.
//
// The plugin keeps a QuickTime library it has loaded for as long as it is loaded
// itself, and a later search, by any copy of the plugin, finds that module first.
// So the test that needs a process without QuickTime runs in a child process of
// its own when an earlier test has loaded it (a Wine process starts slowly in an
// emulated PC, so only then), and the others load the stand-in from its own
// folder, never from beside the executable, where that test would find it.
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/os.h"
#include "platform/registry_writer.h"
#include "sources/library_search.h"
#include "sources/quicktime.h"
#include "tests/fuzz/quickdraw_picture.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;
using subhost::Ref;
using subhost::Slot;

char Separator() { return ExecutableFolder().back(); }
std::string StandInPath(const char* file) { return ExecutableFolder() + "standin" + Separator() + file; }

// Puts the stand-in into the executable's folder as QuickTime.qts, and takes it
// away again (as far as the system lets a loaded library be removed; a copy left
// behind is removed before the next use).
struct StandInBesideExecutable {
    std::string path = ExecutableFolder() + kQuickTimeLibraryName;
    StandInBesideExecutable() {
        std::error_code ignored;
        if (!fs::exists(path)) fs::copy_file(StandInPath("QuickTime.qts"), path, ignored);
    }
    ~StandInBesideExecutable() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

// A version 2 QuickDraw picture: frame, then the given opcodes and OpEndPic.
const auto Pict = fuzz::quickDrawPicture;

// A 4 x 3 picture framed at (20, 10): white, with a red square of two at its
// lower middle.
const std::string kRedSquare =
    Pict({10, 20, 13, 24}, {0x001A, 0xFFFF, 0x0000, 0x0000, 0x0031, 11, 21, 13, 23});
const std::vector<uint32_t> kRedSquareWords = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,  //
                                               0xFFFFFF, 0xFF0000, 0xFF0000, 0xFFFFFF,  //
                                               0xFFFFFF, 0xFF0000, 0xFF0000, 0xFFFFFF};

// A 2 x 1 picture holding a DirectBitsRect (red, blue), which the plugin's own
// decoder draws and the stand-in cannot render.
const std::string kDirectBits = Pict(
    {0, 0, 1, 2}, {0x009A, 0x0000, 0x00FF, 0x8008, 0, 0, 1, 2, 0, 1, 0, 0, 0x48, 0, 0x48, 0, 16, 32, 3, 8, 0, 0, 0, 0, 0, 0,
                   0, 0, 1, 2, 0, 0, 1, 2, 0, 0x00FF, 0x0000, 0x0000, 0x00FF});

// Loads the stand-in, as QuickTime.qts, from its own folder, so that a plugin's
// search finds it as a module already loaded. It stays loaded, as the plugin would
// keep it.
bool StandInLoaded() {
    static void* library = os::loadLibrary(StandInPath(kQuickTimeLibraryName).c_str());
    return library != nullptr;
}

Ref FromPicHandleData(subhost::Plugin& p, const subhost::Arg& data) {
    return Ref(subhost::callGlobal(p, "BuildPictureWithPicHandleDataQVX", {data}).object);
}

class QuickTime : public HostTest {};

TEST_F(QuickTime, WithoutTheLibraryTheOwnDecoderServesAndEveryCallSearchesAgain) {
    char loaded[kLibraryPathChars];
    const bool loadedAlready = os::loadedModulePath(kQuickTimeLibraryName, loaded, sizeof loaded) != 0;
    if (loadedAlready && !inChildProcess()) {
        EXPECT_EQ(runInChildProcess(), 0) << "it failed in a process of its own (its output is above)";
        return;
    }
    ASSERT_FALSE(loadedAlready) << "QuickTime.qts is loaded in a new process: " << loaded;
    std::error_code ignored;
    fs::remove(ExecutableFolder() + kQuickTimeLibraryName, ignored);  // left by an earlier run
    ASSERT_FALSE(fs::exists(ExecutableFolder() + kQuickTimeLibraryName)) << "cannot remove an earlier copy";

    // The plugin's own decoder serves, and every call searches again.
    subhost::Plugin& p = freshPlugin();
    Ref direct(subhost::makeString(kDirectBits));
    for (int call = 0; call < 2; ++call) {
        Ref made = FromPicHandleData(p, direct);
        ASSERT_TRUE(made) << "call " << call;
        EXPECT_EQ(subhost::words(made), (std::vector<uint32_t>{0xFF0000, 0x0000FF}));
        EXPECT_EQ(subhost::references(made), 1);
    }
    EXPECT_FALSE(FromPicHandleData(p, Ref(subhost::makeString(std::string(9, '\0'))))) << "not a picture";
    EXPECT_EQ(subhost::callCount("REALBuildPictureFromDIB"), 2);

    // The next call searches again and finds it beside the executable: from then on
    // QuickTime answers, for pictures it renders and for those it does not.
    StandInBesideExecutable standIn;
    Ref made = FromPicHandleData(p, Ref(subhost::makeString(kRedSquare)));
    ASSERT_TRUE(made);
    EXPECT_EQ(subhost::pictureInfo(made).width, 4);
    EXPECT_EQ(subhost::pictureInfo(made).height, 3);
    EXPECT_EQ(subhost::words(made), kRedSquareWords);
    EXPECT_EQ(subhost::references(made), 1);
    EXPECT_FALSE(FromPicHandleData(p, direct)) << "the stand-in renders no DirectBitsRect";
}

TEST_F(QuickTime, PicHandleDataFailuresGiveNull) {
    ASSERT_TRUE(StandInLoaded());
    subhost::Plugin& p = freshPlugin();
    Ref loaded = FromPicHandleData(p, Ref(subhost::makeString(kRedSquare)));
    ASSERT_TRUE(loaded) << "the stand-in is found";

    struct Case {
        const char* what;
        std::string data;
    };
    const Case cases[] = {
        {"no frame: the first selector reports a status", std::string(9, '\0')},
        {"empty string, handed on with length 0", ""},
        {"an empty frame: status 0 but no handle", Pict({5, 5, 5, 9}, {})},
        {"an opcode the second selector cannot render: no bitmap", Pict({0, 0, 2, 2}, {0x0099})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(FromPicHandleData(p, Ref(subhost::makeString(c.data)))) << c.what;
    }
    EXPECT_FALSE(FromPicHandleData(p, nullptr)) << "a null string reads as empty";
    EXPECT_EQ(subhost::callCount("REALBuildPictureFromDIB"), 1) << "only the picture that renders reaches the host";

    // The host builds no picture from the bitmap it is given.
    subhost::faults().failPictureFromDIBAt = subhost::callCount("REALBuildPictureFromDIB") + 1;
    EXPECT_FALSE(FromPicHandleData(p, Ref(subhost::makeString(kRedSquare))));
    EXPECT_EQ(subhost::callCount("REALBuildPictureFromDIB"), 2);
}

TEST_F(QuickTime, EachAnswerOfTheSelectorsIsCheckedAndOnlyTheStatussLowHalfCounts) {
    ASSERT_TRUE(StandInLoaded());
    // The plugin takes the first loaded module of that name (an earlier test may have
    // loaded another copy first); its own exports script its answers and count its calls.
    char inUse[kLibraryPathChars];
    ASSERT_NE(os::loadedModulePath(kQuickTimeLibraryName, inUse, sizeof inUse), 0u);
    void* standIn = os::loadLibrary(inUse);
    auto script = reinterpret_cast<void (*)(int32_t, int32_t, int32_t, int32_t)>(os::findSymbol(standIn, "StandInScript"));
    auto calls = reinterpret_cast<int32_t (*)(int32_t)>(os::findSymbol(standIn, "StandInCalls"));
    ASSERT_TRUE(script && calls);
    subhost::Plugin& p = freshPlugin();
    Ref data(subhost::makeString(kRedSquare));
    ASSERT_TRUE(FromPicHandleData(p, data)) << "the stand-in is found";

    struct Row {
        const char* what;
        int32_t status;
        bool giveHandle, giveBitmap;
        bool made;  // then the second selector ran too, and the host built the picture
        int32_t secondSelectorCalls;
    };
    const Row rows[] = {
        {"status -50 with a valid handle", -50, true, true, false, 0},
        {"status 1 with a valid handle", 1, true, true, false, 0},
        {"status 0x10000, zero in its low 16 bits", 0x10000, true, true, true, 1},
        {"status 0xFFFF0000, zero in its low 16 bits", static_cast<int32_t>(0xFFFF0000u), true, true, true, 1},
        {"status 0x10001", 0x10001, true, true, false, 0},
        {"status 0 but no handle", 0, false, true, false, 0},
        {"a handle but no bitmap", 0, true, false, false, 1},
        {"status 0, a handle and a bitmap", 0, true, true, true, 1},
    };
    for (const Row& row : rows) {
        script(1, row.status, row.giveHandle, row.giveBitmap);
        const int built = subhost::callCount("REALBuildPictureFromDIB");
        Ref made = FromPicHandleData(p, data);
        EXPECT_EQ(static_cast<bool>(made), row.made) << row.what;
        EXPECT_EQ(calls(0), 1) << row.what;
        EXPECT_EQ(calls(1), row.secondSelectorCalls) << row.what;
        EXPECT_EQ(subhost::callCount("REALBuildPictureFromDIB") - built, row.made ? 1 : 0) << row.what;
        if (made) {
            EXPECT_EQ(subhost::words(made), kRedSquareWords) << row.what;
        }
    }
    script(0, 0, 1, 1);
    os::freeLibrary(standIn);
}

Ref FromGWorld(int32_t handle, const subhost::Arg& bypass) {
    return Ref(subhost::callGlobal(plugin(), "BuildPictureWithGWorldHandleQVX", {handle, bypass}).object);
}

TEST_F(QuickTime, GWorldHandleGoesToTheHostWithTheLowByteOfItsFlag) {
    struct Case {
        subhost::Arg bypass;
        bool worldStaysTheCallers;
    };
    const Case cases[] = {{true, true},         {false, false},       {Slot{0x100}, false},
                          {Slot{0x201}, true},  {Slot{0xFFFFFF00}, false}};
    for (const Case& c : cases) {
        const int32_t world = subhost::makeGWorld(3, 2, 0x123456);
        Ref made = FromGWorld(world, c.bypass);
        ASSERT_TRUE(made);
        EXPECT_EQ(subhost::words(made), std::vector<uint32_t>(6, 0x123456));
        EXPECT_EQ(subhost::gWorldAlive(world), c.worldStaysTheCallers);
        if (subhost::gWorldAlive(world)) subhost::disposeGWorld(world);
    }

    EXPECT_FALSE(FromGWorld(0, true)) << "handle 0";
    EXPECT_FALSE(FromGWorld(0, false));
    EXPECT_EQ(subhost::callCount("REALBuildPictureFromGWorld"), 5) << "handle 0 is not handed to the host";

    // The host builds no picture: a handle it does not know, or a failure of its own.
    EXPECT_FALSE(FromGWorld(0x1234, true));
    const int32_t world = subhost::makeGWorld(2, 2, 0);
    subhost::faults().failPictureFromGWorldAt = subhost::callCount("REALBuildPictureFromGWorld") + 1;
    EXPECT_FALSE(FromGWorld(world, true));
    subhost::disposeGWorld(world);
}

// ---- The search order, over hooks that play a Windows system --------------------

struct FakeSystem {
    std::string loaded, executable, system;
    std::map<os::RegistryHive, std::string> folders;  // a missing hive has no key
    std::set<os::RegistryHive> keyWithoutValue;
    std::set<std::string> loadable;
    std::vector<std::string> calls;
};
FakeSystem gFake;

std::size_t FakePath(const std::string& path, char* buffer, std::size_t size) {
    if (path.empty() || path.size() >= size) return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return path.size();
}
const char* HiveName(os::RegistryHive hive) { return hive == os::RegistryHive::LocalMachine ? "HKLM" : "HKCU"; }

const LibrarySearchHooks kFakeHooks = {
    [](const char*, char* buffer, std::size_t size) { return FakePath(gFake.loaded, buffer, size); },
    [](char* buffer, std::size_t size) { return FakePath(gFake.executable, buffer, size); },
    [](os::RegistryHive hive, const char* key) -> void* {
        EXPECT_STREQ(key, "Software\\Apple Computer, Inc.\\QuickTime");
        gFake.calls.push_back(std::string("open ") + HiveName(hive));
        if (!gFake.folders.count(hive) && !gFake.keyWithoutValue.count(hive)) return nullptr;
        return new os::RegistryHive(hive);
    },
    [](void* key, const char* value, char* buffer, std::size_t size) {
        EXPECT_STREQ(value, "QuickTime.qts folder");
        EXPECT_EQ(size, 260u);
        gFake.calls.push_back("read");
        auto hive = *static_cast<os::RegistryHive*>(key);
        return gFake.folders.count(hive) && FakePath(gFake.folders[hive], buffer, size) > 0;
    },
    [](void* key) {
        gFake.calls.push_back("close");
        delete static_cast<os::RegistryHive*>(key);
    },
    [](char* buffer, std::size_t size) { return FakePath(gFake.system, buffer, size); },
    [](const char* path) -> void* {
        EXPECT_LT(std::strlen(path), 260u);
        gFake.calls.push_back(std::string("load ") + path);
        return gFake.loadable.count(path) ? &gFake : nullptr;
    },
};

TEST(LibrarySearch, PlacesInOrderAndPathsThatDoNotFitAreSkipped) {
    const std::string a245(245, 'a');
    const std::string name = "QuickTime.qts";
    using H = os::RegistryHive;
    struct Case {
        const char* what;
        std::function<void(FakeSystem&)> setUp;
        std::vector<std::string> calls;
        bool found;
    };
    const auto everywhere = [](FakeSystem& f) {
        f.executable = "C:\\Host\\host.exe";
        f.folders[H::LocalMachine] = "D:\\QT/";
        f.folders[H::CurrentUser] = "E:\\QT";
        f.system = "C:\\WINDOWS\\system32";
    };
    const Case cases[] = {
        {"nowhere: every place in turn, the system folder's result is final", everywhere,
         {"load C:\\Host\\QuickTime.qts", "open HKLM", "read", "close", "load D:\\QT/QuickTime.qts", "open HKCU", "read",
          "close", "load E:\\QT\\QuickTime.qts", "load C:\\WINDOWS\\system32\\QuickTime.qts"},
         false},
        {"a loaded module: its path, and its result is final",
         [&](FakeSystem& f) { everywhere(f), f.loaded = "F:\\Loaded\\QuickTime.qts"; },
         {"load F:\\Loaded\\QuickTime.qts"}, false},
        {"beside the executable",
         [&](FakeSystem& f) { everywhere(f), f.loadable = {"C:\\Host\\QuickTime.qts"}; },
         {"load C:\\Host\\QuickTime.qts"}, true},
        {"the machine's registry folder before the user's",
         [&](FakeSystem& f) { everywhere(f), f.loadable = {"D:\\QT/QuickTime.qts", "E:\\QT\\QuickTime.qts"}; },
         {"load C:\\Host\\QuickTime.qts", "open HKLM", "read", "close", "load D:\\QT/QuickTime.qts"}, true},
        {"an executable path without a separator, no keys, a value missing",
         [&](FakeSystem& f) {
             everywhere(f), f.executable = "host.exe", f.folders.clear(), f.keyWithoutValue = {H::CurrentUser};
             f.loadable = {"C:\\WINDOWS\\system32\\QuickTime.qts"};
         },
         {"open HKLM", "open HKCU", "read", "close", "load C:\\WINDOWS\\system32\\QuickTime.qts"}, true},
        {"no system folder", [](FakeSystem&) {}, {"open HKLM", "open HKCU"}, false},
        {"paths of 262, 260 and 263 characters are skipped; one of 259 is tried",
         [&](FakeSystem& f) {
             f.executable = "C:\\" + a245 + "\\host.exe";         // folder of 249
             f.folders[H::LocalMachine] = "D:\\" + a245.substr(2) + "\\";  // 247, and a separator of its own
             f.folders[H::CurrentUser] = "E:\\" + a245.substr(3);  // 245, a separator added
             f.system = "C:\\" + a245 + "x";                       // 249
             f.loaded = std::string(300, 'L');                    // does not fit: not loaded
         },
         {"open HKLM", "read", "close", "open HKCU", "read", "close",
          "load E:\\" + a245.substr(3) + "\\QuickTime.qts"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gFake = FakeSystem{};
        c.setUp(gFake);
        EXPECT_EQ(FindLibrary(name.c_str(), kFakeHooks) != nullptr, c.found);
        EXPECT_EQ(gFake.calls, c.calls);
    }
    gFake = FakeSystem{};
    everywhere(gFake);
    EXPECT_EQ(FindLibrary(nullptr, kFakeHooks), nullptr);
    EXPECT_TRUE(gFake.calls.empty()) << "a null name looks nowhere";
}

// ---- The loader, on a state of the test's own -----------------------------------

int gSearches = 0;
std::string gFindPath;
void* CountingFind(const char*) {
    ++gSearches;
    return gFindPath.empty() ? nullptr : os::loadLibrary(gFindPath.c_str());
}

TEST(QuickTimeLoader, RetriesUntilAllThreeExportsAreFound) {
    const std::vector<uint8_t> bytes(kRedSquare.begin(), kRedSquare.end());
    void* handle = nullptr;
    auto firstSelector = [&](QuickTimeState& state) {
        return CallQuickTime(state, kQuickTimeHandleFromBytes, bytes.data(), &handle, static_cast<int32_t>(bytes.size()));
    };

    // Not found: the fallback's status, and a new search at every call.
    QuickTimeState missing;
    missing.find = CountingFind;
    gSearches = 0;
    gFindPath.clear();
    for (int call = 1; call <= 3; ++call) {
        EXPECT_EQ(firstSelector(missing) & 0xFFFF, 0xF7D1);
        EXPECT_EQ(gSearches, call);
    }
    EXPECT_TRUE(missing.loaderPending);

    // Found without one of its exports, each in turn: still the fallback, the
    // library kept and not searched for again.
    for (const char* partialName : {"QuickTimeNoDispatcher.qts", "QuickTimeNoComponent.qts", "QuickTimeNoStorage.qts"}) {
        SCOPED_TRACE(partialName);
        QuickTimeState partial;
        partial.find = CountingFind;
        gSearches = 0;
        gFindPath = StandInPath(partialName);
        for (int call = 1; call <= 2; ++call) EXPECT_EQ(firstSelector(partial) & 0xFFFF, 0xF7D1);
        EXPECT_EQ(gSearches, 1);
        ASSERT_NE(partial.library, nullptr);
        EXPECT_TRUE(partial.loaderPending);
        EXPECT_EQ(partial.callComponent, reinterpret_cast<void*>(partial.dispatcher)) << "still the fallback";
        EXPECT_EQ(partial.callComponentFunctionWithStorage, reinterpret_cast<void*>(partial.dispatcher));
        os::freeLibrary(partial.library);
    }

    // Complete: the dispatcher answers, and the loader has nothing more to do.
    QuickTimeState complete;
    complete.find = CountingFind;
    gSearches = 0;
    gFindPath = StandInPath("QuickTime.qts");
    EXPECT_EQ(firstSelector(complete), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(complete.loaderPending);
    EXPECT_EQ(complete.dispatcher, os::findSymbol(complete.library, "theQuickTimeDispatcher"));
    EXPECT_EQ(complete.callComponent, os::findSymbol(complete.library, "_CallComponent"));
    EXPECT_EQ(complete.callComponentFunctionWithStorage,
              os::findSymbol(complete.library, "_CallComponentFunctionWithStorage"));
    EXPECT_EQ(firstSelector(complete), 0);
    EXPECT_EQ(gSearches, 1);
    void* bitmap = reinterpret_cast<void*>(
        static_cast<uintptr_t>(static_cast<uint32_t>(CallQuickTime(complete, kQuickTimeBitmapFromHandle, handle))));
    ASSERT_NE(bitmap, nullptr);
    os::globalFree(bitmap);
    os::freeLibrary(complete.library);
}

// ---- The platform's own hooks ---------------------------------------------------

// Copies the stand-in into a folder of its own under the executable's, as name.
std::string PlaceStandIn(const std::string& folder, const std::string& name) {
    fs::create_directories(folder);
    std::error_code ignored;
    fs::copy_file(StandInPath("QuickTime.qts"), folder + Separator() + name, fs::copy_options::overwrite_existing,
                  ignored);
    return folder + Separator() + name;
}

std::string LoadedPath(const char* name) {
    char path[kLibraryPathChars];
    return os::loadedModulePath(name, path, sizeof path) ? path : "";
}

TEST(LibrarySearch, FindsTheStandInBesideTheExecutableAndAsALoadedModule) {
    const std::string name = "QvxBesideExecutable.qts";
    const std::string placed = PlaceStandIn(ExecutableFolder() + "standin", name);
    fs::rename(placed, ExecutableFolder() + name);
    EXPECT_EQ(LoadedPath(name.c_str()), "");
    void* library = FindQuickTimeLibrary(name.c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_NE(os::findSymbol(library, "theQuickTimeDispatcher"), nullptr);
    EXPECT_TRUE(fs::equivalent(LoadedPath(name.c_str()), ExecutableFolder() + name));

    // Loaded already: found as that module, wherever it came from, with a reference added.
    void* again = FindQuickTimeLibrary(name.c_str());
    EXPECT_EQ(again, library);
    os::freeLibrary(again);
    os::freeLibrary(library);
    std::error_code ignored;
    fs::remove(ExecutableFolder() + name, ignored);
    EXPECT_EQ(FindQuickTimeLibrary("QvxNowhere.qts"), nullptr);
}

TEST(LibrarySearch, FindsTheStandInThroughTheRegistryUnderBothHives) {
    using H = os::RegistryHive;
    const std::string machine = ExecutableFolder() + "standin-machine", user = ExecutableFolder() + "standin-user";
    if (!os::writeRegistryString(H::LocalMachine, kQuickTimeRegistryKey, kQuickTimeFolderValue, (machine + "/").c_str()))
        GTEST_SKIP() << "no registry on this platform";
    ASSERT_TRUE(os::writeRegistryString(H::CurrentUser, kQuickTimeRegistryKey, kQuickTimeFolderValue, user.c_str()));

    // In both folders the machine's wins; its value ends in '/', the user's in nothing.
    PlaceStandIn(machine, "QvxInBoth.qts");
    PlaceStandIn(user, "QvxInBoth.qts");
    PlaceStandIn(user, "QvxUserOnly.qts");
    void* both = FindQuickTimeLibrary("QvxInBoth.qts");
    void* userOnly = FindQuickTimeLibrary("QvxUserOnly.qts");
    EXPECT_NE(both, nullptr);
    EXPECT_NE(userOnly, nullptr);
    EXPECT_TRUE(fs::equivalent(LoadedPath("QvxInBoth.qts"), machine + Separator() + "QvxInBoth.qts"));
    EXPECT_TRUE(fs::equivalent(LoadedPath("QvxUserOnly.qts"), user + Separator() + "QvxUserOnly.qts"));
    EXPECT_EQ(FindQuickTimeLibrary("QvxNowhere.qts"), nullptr);
    for (void* library : {both, userOnly})
        if (library) os::freeLibrary(library);

    os::deleteRegistryString(H::LocalMachine, kQuickTimeRegistryKey, kQuickTimeFolderValue);
    os::deleteRegistryString(H::CurrentUser, kQuickTimeRegistryKey, kQuickTimeFolderValue);
    std::error_code ignored;
    fs::remove_all(machine, ignored);
    fs::remove_all(user, ignored);
}

}  // namespace
