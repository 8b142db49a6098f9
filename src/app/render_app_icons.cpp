// Writes the app mark as the desktop's icon files: <folder>/<n>x<n>/apps/ombrel.png for each
// size. Run by the build.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "app/app_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <icon folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int pixels : {16, 24, 32, 48, 64, 128, 256, 512}) {
    const QString size = QString::number(pixels);
    const QString apps = folder + "/" + size + "x" + size + "/apps";
    // by-path: a folder given on the command line
    if (!QDir().mkpath(apps) ||
        // by-path: a folder given on the command line
        !ombrel::AppIcon::picture(pixels).save(apps + "/ombrel.png", "PNG")) {
      std::fprintf(stderr, "Could not write the %dx%d icon in %s.\n", pixels, pixels, argv[1]);
      return 1;
    }
  }
  return 0;
}
