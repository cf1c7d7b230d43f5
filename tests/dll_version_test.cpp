// The DLL's version resource as Windows itself reads it (file properties, installers):
// the project's version, as numbers and as text, and the product's names.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The DLL the suite loads: the one beside the test program.
std::string pluginFile() {
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    // The returned length leaves out the terminator, so the string ends exactly at the program's
    // file name.
    std::string path(program, length);
    // The + 1 keeps the separator. With no separator in the path, npos + 1 wraps to 0 and the
    // plugin's path is used alone.
    return path.substr(0, path.find_last_of("\\/") + 1) + QVX_PLUGIN_PATH;
}

std::string stringValue(const std::vector<char>& block, const char* name) {
    void* value = nullptr;
    UINT length = 0;
    // The path names one fixed language and code page block; strings stored under another one come
    // back as "(missing)".
    std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || !value) return "(missing)";
    // The value points into the block, so it is copied into a string that can outlive it.
    return static_cast<const char*>(value);
}

}  // namespace

TEST(DllVersion, WindowsReadsTheProjectsVersionFromTheDll) {
    const std::string file = pluginFile();
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << file << " (error " << GetLastError() << ")";
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, block.data()));

    void* fixedValue = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &fixedValue, &fixedSize));
    ASSERT_GE(fixedSize, sizeof(VS_FIXEDFILEINFO));
    const VS_FIXEDFILEINFO& fixed = *static_cast<const VS_FIXEDFILEINFO*>(fixedValue);
    char numbers[64];
    // Each 32-bit half packs two 16-bit numbers: 1.2.3 is MS 0x00010002 with 3 in the high word of
    // LS. The low word of LS, a fourth number, is not compared.
    std::snprintf(numbers, sizeof numbers, "%u.%u.%u", unsigned(HIWORD(fixed.dwFileVersionMS)),
                  unsigned(LOWORD(fixed.dwFileVersionMS)), unsigned(HIWORD(fixed.dwFileVersionLS)));
    // The std::string makes this a comparison of text; two plain char pointers would compare
    // addresses.
    EXPECT_EQ(numbers, std::string(QVX_VERSION));
    EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS);
    EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);
    EXPECT_EQ(fixed.dwFileType, DWORD(VFT_DLL));

    EXPECT_EQ(stringValue(block, "FileVersion"), QVX_VERSION);
    EXPECT_EQ(stringValue(block, "ProductVersion"), QVX_VERSION);
    EXPECT_EQ(stringValue(block, "ProductName"), "QVXPicturePlugin");
    EXPECT_EQ(stringValue(block, "OriginalFilename"), "QVXPicturePlugin.dll");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(stringValue(block, "FileDescription").rfind("QVXPicturePlugin: ", 0), 0u);
    EXPECT_NE(stringValue(block, "LegalCopyright").find("MIT licence"), std::string::npos);
}
#endif
