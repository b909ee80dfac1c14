#pragma once

#include <QString>
#include <QStringList>

namespace gui {

// A file type the application declares. Converting it to its name registers
// it with the layer, once.
class FileType {
 public:
  QString Name;
  QString Extensions;
  QString MacType;
  QString MacCreator;
  QString MimeType;
  QString ConformsTo;
  bool Imported = false;

  // Registers the type (the first time) and answers its name. Throws
  // RuntimeError when a different type was registered under the same name.
  QString toName() const;
};

// The names of the registered types, in order of registration.
QStringList registeredFileTypes();

}  // namespace gui
