/*
 * Builds a minimal icon theme on disk, makes it Qt's current one and puts the previous theme back
 * on destruction. The theme's folder name must match the name given to Qt, and the icon's folder
 * the one listed in index.theme. Overlapping objects must end in reverse order, since each
 * restores what it found.
 */
#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QString>
#include <stdexcept>

#include "temp_dir.hpp"

namespace lpt_test {

// A private icon theme with one icon in it, current for the process while
// this object lives: what a desktop's theme gives the windows.
class TestIconTheme {
 public:
  explicit TestIconTheme(const QString& icon_name) {
    const QDir root(QString::fromStdString(dir_.Path().string()));
    if (!root.mkpath(QStringLiteral("lpt-test/48x48/apps"))) {
      throw std::runtime_error("cannot make the icon theme's folders");
    }
    QFile index(root.filePath(QStringLiteral("lpt-test/index.theme")));
    if (!index.open(QIODevice::WriteOnly) ||
        index.write("[Icon Theme]\nName=lpt-test\nDirectories=48x48/apps\n\n"
                    "[48x48/apps]\nSize=48\nType=Fixed\n") < 0) {
      throw std::runtime_error("cannot write the icon theme's index");
    }
    // Closing flushes the index to disk before Qt looks for it.
    index.close();
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(QColor(0x20, 0x60, 0xa0));
    if (!image.save(root.filePath(QStringLiteral("lpt-test/48x48/apps/") + icon_name +
                                  QStringLiteral(".png")))) {
      throw std::runtime_error("cannot write the icon");
    }
    // Qt's settings change only after every step that can throw, because a constructor that throws
    // never gets its destructor run to restore them.
    saved_paths_ = QIcon::themeSearchPaths();
    saved_name_ = QIcon::themeName();
    QIcon::setThemeSearchPaths({root.path()});
    QIcon::setThemeName(QStringLiteral("lpt-test"));
  }
  TestIconTheme(const TestIconTheme&) = delete;
  TestIconTheme& operator=(const TestIconTheme&) = delete;
  ~TestIconTheme() {
    // This body runs before dir_ is destroyed, so Qt leaves the folder before it is removed.
    QIcon::setThemeName(saved_name_);
    QIcon::setThemeSearchPaths(saved_paths_);
  }

 private:
  TempDir dir_;
  QStringList saved_paths_;
  QString saved_name_;
};

}  // namespace lpt_test
