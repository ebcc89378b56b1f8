// Entry point of every test binary: HOME becomes a fresh temporary folder before any
// test (or any plug-in instance) can look for the user's documents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    char templ[] = "/tmp/kolvo-test-home-XXXXXX";
    if (const char* dir = mkdtemp (templ))
    {
        setenv ("HOME", dir, 1);
        setenv ("XDG_DATA_HOME", (std::string (dir) + "/.local/share").c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (std::string (dir) + "/.config").c_str(), 1);
        unsetenv ("XDG_DOCUMENTS_DIR");
    }

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
