// The page's entry form: the conversion core's EntryForm over a port whose
// operations the page supplies (form_port.js). Every rule runs here; the page
// only reads and writes its controls and forwards its events.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "conversion/entry_form.h"

// What the page implements, over its controls (form_port.js). Fields: 0 is r,
// 1 is z.
extern "C" {
std::size_t quenmar_port_text_size(int field);
void quenmar_port_text(int field, char* buffer, std::size_t size);
void quenmar_port_set_text(int field, const char* text, std::size_t size);
void quenmar_port_set_description_visible(int visible);
void quenmar_port_beep();
void quenmar_port_show_message(const char* text, std::size_t size);
}

namespace {

using conversion::FormPort;

int fieldNumber(FormPort::Field field) { return field == FormPort::Field::r ? 0 : 1; }

class PagePort : public FormPort {
 public:
  std::string text(Field field) const override {
    // The UTF-8 size, then the text with the terminating zero the page writes.
    std::string text(quenmar_port_text_size(fieldNumber(field)), '\0');
    quenmar_port_text(fieldNumber(field), text.data(), text.size() + 1);
    return text;
  }

  void setText(Field field, const std::string& text) override {
    quenmar_port_set_text(fieldNumber(field), text.data(), text.size());
  }

  void setDescriptionVisible(bool visible) override { quenmar_port_set_description_visible(visible ? 1 : 0); }

  void beep() override { quenmar_port_beep(); }

  // The page's message is modal but cannot block this call; it is the last
  // step of Calculate, so nothing happens between here and its dismissal.
  void showMessage(std::string_view message) override { quenmar_port_show_message(message.data(), message.size()); }
};

PagePort port;
conversion::EntryForm form(port);

FormPort::Field fieldOf(int number) { return number == 0 ? FormPort::Field::r : FormPort::Field::z; }

}  // namespace

// The control events the page forwards. The key text is UTF-8.
extern "C" {

EMSCRIPTEN_KEEPALIVE int quenmar_key_down(int field, const char* key) {
  const bool refused =
      fieldOf(field) == FormPort::Field::r ? form.rEdit_KeyDown(key) : form.zEdit_KeyDown(key);
  return refused ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void quenmar_calculate() { form.CalcBtn_Action(); }

EMSCRIPTEN_KEEPALIVE void quenmar_clear() { form.ClearBtn_Action(); }

EMSCRIPTEN_KEEPALIVE int quenmar_describe_mouse_down() { return form.qBtn_MouseDown(0, 0) ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void quenmar_describe() { form.qBtn_Action(); }

// The text "?" shows, zero-terminated UTF-8.
EMSCRIPTEN_KEEPALIVE const char* quenmar_description() { return conversion::Description.data(); }

}
