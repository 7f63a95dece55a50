// The window tests run in one QApplication on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also when the test list is read at build time, outside ctest's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The toolkit keeps its settings (the file dialogs' last folders), caches and runtime files
    // in the user's folders: here in a folder of the tests' own, which holds nothing from before.
    std::string config = (std::filesystem::temp_directory_path() / "piko-gui-XXXXXX").string();
    if (mkdtemp(config.data()) == nullptr) return 1;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", config.c_str(), 1);  // private to its owner, as it must be
    int status = 0;
    {
        QApplication application(argc, argv);
        status = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all(config);
    return status;
}
