#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conversion/entry_form.h"

namespace conversion::testing {

// A model of the form: keeps the two field texts and the description's
// visibility, and logs every call in order ("set z:+0.549306", "describe:hidden",
// "beep", "message:<text>").
class RecordingPort : public FormPort {
 public:
  std::string rText;
  std::string zText;
  bool descriptionVisible = false;
  std::vector<std::string> log;

  std::string text(Field field) const override { return field == Field::r ? rText : zText; }

  void setText(Field field, const std::string& text) override {
    (field == Field::r ? rText : zText) = text;
    log.push_back((field == Field::r ? "set r:" : "set z:") + text);
  }

  void setDescriptionVisible(bool visible) override {
    descriptionVisible = visible;
    log.emplace_back(visible ? "describe:shown" : "describe:hidden");
  }

  void beep() override { log.emplace_back("beep"); }

  void showMessage(std::string_view message) override { log.push_back("message:" + std::string(message)); }
};

}  // namespace conversion::testing
