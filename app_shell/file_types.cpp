#include "app_shell/file_types.h"

gui::FileType FileTypes::Text;
std::vector<gui::FileType*> FileTypes::pAllFileTypes;

void FileTypes::Initialize() {
  Text = gui::FileType{};
  Text.Name = QStringLiteral("text");
  Text.Extensions = QString();
  Text.MacType = QStringLiteral("TEXT");
  Text.MacCreator = QStringLiteral("R*ch");
  Text.MimeType = QString();
  Text.Imported = true;
  Text.ConformsTo = QString();
  pAllFileTypes.push_back(&Text);
  // Converting to the name registers the type; the name itself is not needed.
  static_cast<void>(Text.toName());
}
