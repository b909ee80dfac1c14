#include "gui/file_type.h"

#include <QList>

#include "gui/call_wrapper.h"

namespace gui {
namespace {

bool sameType(const FileType& a, const FileType& b) {
  return a.Name == b.Name && a.Extensions == b.Extensions && a.MacType == b.MacType && a.MacCreator == b.MacCreator &&
         a.MimeType == b.MimeType && a.ConformsTo == b.ConformsTo && a.Imported == b.Imported;
}

QList<FileType>& registry() {
  static QList<FileType> types;
  return types;
}

}  // namespace

QString FileType::toName() const {
  for (const FileType& known : registry()) {
    if (known.Name == Name) {
      if (!sameType(known, *this)) {
        throw RuntimeError("file type \"" + Name.toStdString() + "\" is already registered differently");
      }
      return Name;
    }
  }
  registry().append(*this);
  return Name;
}

QStringList registeredFileTypes() {
  QStringList names;
  for (const FileType& type : registry()) {
    names.append(type.Name);
  }
  return names;
}

}  // namespace gui
