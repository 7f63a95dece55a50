// The window's icon is the installed icon set: every PNG size of data/icons/hicolor, each drawn
// from its own file, so that no size is a blurred scaling of another.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <set>
#include <utility>

#include "program_identity.h"

namespace {

using Size = std::pair<int, int>;

// Takes each size from the decoded image, not from its folder's name. A file that fails to decode
// counts as 0x0, and files of equal size merge into one entry.
std::set<Size> InstalledSizes() {
    std::set<Size> sizes;
    QDirIterator it(QStringLiteral(PIKO_ICON_FOLDER), {QStringLiteral("piko2fennick.png")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QImage image(it.next());
        sizes.insert({image.width(), image.height()});
    }
    return sizes;
}

TEST(ProgramIcon, HoldsEveryInstalledSizeUnscaled) {
    const std::set<Size> installed = InstalledSizes();
    // Stops here on a wrong count: with an empty set the loop below would check nothing. Adding or
    // removing a size means changing this number.
    ASSERT_EQ(installed.size(), 7u);
    const QIcon icon = piko::ProgramIcon();
    std::set<Size> available;
    for (const QSize& size : icon.availableSizes()) available.insert({size.width(), size.height()});
    EXPECT_EQ(available, installed);

    for (const auto& [width, height] : installed) {
        const QImage fromIcon = icon.pixmap(QSize(width, height)).toImage();
        EXPECT_EQ(fromIcon.size(), QSize(width, height));
        // The path is built from the decoded size, so a 48x48 image is looked up under
        // /48x48/apps.
        const QString file =
            QStringLiteral(PIKO_ICON_FOLDER "/%1x%2/apps/piko2fennick.png").arg(width).arg(height);
        // The trip through a pixmap can change the pixel format, so both sides are converted to
        // one before comparing.
        EXPECT_EQ(fromIcon.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << width << "x" << height << " is not the PNG of that size";
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Must precede the application, whose constructor picks the platform; the 0 keeps a value
    // already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
