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
    // The toolkit's file dialogs keep what they last showed in the user's settings: here they
    // keep it in a folder of the tests' own, and find nothing there from before.
    std::string config = (std::filesystem::temp_directory_path() / "piko-gui-XXXXXX").string();
    if (mkdtemp(config.data()) == nullptr) return 1;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    int status = 0;
    {
        QApplication application(argc, argv);
        status = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all(config);
    return status;
}
