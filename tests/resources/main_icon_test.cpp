// The icon compiled into the Linux executable: the files of resources/icons,
// unchanged, and images that Qt decodes to the expected sizes.
#include "resources/main_icon.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const int ExpectedSizes[] = {16, 24, 32, 48, 64, 128, 256};

// A file that cannot be opened yields an empty vector rather than an error, because the iterator
// over an unopened stream is at its end at once.
std::vector<unsigned char> ReadFile(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// Data that Qt cannot read as PNG leaves the image null, so a caller checks for that before it
// reads pixels.
QImage Decode(const TIconPng& Png) {
  QImage Image;
  Image.loadFromData(Png.Data, static_cast<int>(Png.Size), "PNG");
  return Image;
}

TEST(MainIcon, HasEverySizeSmallestFirst) {
  std::vector<int> Sizes;
  for (const TIconPng& Png : MainIconPngs()) Sizes.push_back(Png.Pixels);
  // Comparing whole vectors catches a missing, extra, repeated or misplaced size in one step.
  EXPECT_EQ(std::vector<int>(std::begin(ExpectedSizes), std::end(ExpectedSizes)), Sizes);
}

TEST(MainIcon, EachIsTheCheckedInFile) {
  for (const TIconPng& Png : MainIconPngs()) {
    const std::string Size = std::to_string(Png.Pixels);
    std::string Path = MORVANE_ICON_DIR "/";
    Path.append(Size).append("x").append(Size).append("/apps/morvane.png");
    const auto File = ReadFile(Path);
    // An unreadable file comes back empty, so this ends the test before an icon without data could
    // match it.
    ASSERT_FALSE(File.empty()) << Size;
    EXPECT_EQ(File, std::vector<unsigned char>(Png.Data, Png.Data + Png.Size)) << Size << " px";
  }
}

TEST(MainIcon, EachDecodesToItsSizeWithTransparentCorners) {
  for (const TIconPng& Png : MainIconPngs()) {
    SCOPED_TRACE(Png.Pixels);
    const QImage Image = Decode(Png);
    ASSERT_FALSE(Image.isNull());
    EXPECT_EQ(Png.Pixels, Image.width());
    EXPECT_EQ(Png.Pixels, Image.height());
    EXPECT_TRUE(Image.hasAlphaChannel());
    // Pixel indexes end one below the size: for 16 the corners checked are (0, 0) and (15, 15),
    // the centre (8, 8).
    const int Last = Png.Pixels - 1;
    EXPECT_EQ(0, qAlpha(Image.pixel(0, 0)));
    EXPECT_EQ(0, qAlpha(Image.pixel(Last, Last)));
    EXPECT_EQ(255, qAlpha(Image.pixel(Png.Pixels / 2, Png.Pixels / 2)));
  }
}

}  // namespace
