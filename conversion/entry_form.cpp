#include "conversion/entry_form.h"

#include "conversion/conversion_rules.h"

namespace conversion {

bool EntryForm::rEdit_KeyDown(std::string_view key) { return keyDown(key, FormPort::Field::z); }

void EntryForm::CalcBtn_Action() {
  using Field = FormPort::Field;
  m_port.setDescriptionVisible(false);
  if (m_port.text(Field::r).empty() && m_port.text(Field::z).empty()) {
    m_port.beep();
    return;
  }
  r = Val(m_port.text(Field::r));
  if (RConvertible(r)) m_port.setText(Field::z, Format(ZFromR(r), ZMask));
  // Read the field again: after a conversion it holds the rounded z just
  // written, and r is recomputed from that text.
  z = Val(m_port.text(Field::z));
  if (ZConvertible(z)) {
    r = RFromZ(z);
    m_port.setText(Field::r, Format(r, RMask));
  }
  if (ROutOfRange(r)) m_port.showMessage(RangeMessage);
}

void EntryForm::ClearBtn_Action() {
  m_port.setText(FormPort::Field::r, "");
  m_port.setText(FormPort::Field::z, "");
  m_port.setDescriptionVisible(false);
}

bool EntryForm::zEdit_KeyDown(std::string_view key) { return keyDown(key, FormPort::Field::r); }

void EntryForm::qBtn_Action() { m_port.setDescriptionVisible(true); }

bool EntryForm::qBtn_MouseDown(std::int64_t, std::int64_t) { return false; }

bool EntryForm::keyDown(std::string_view key, FormPort::Field other) {
  if (!key.empty()) {
    // Key text may be any UTF-8; a lead byte of a multibyte character is
    // above 127 and so refused.
    const unsigned code = static_cast<unsigned char>(key.front());
    if ((code > 44 && code < 58) || code == 8 || code == 9) {
      m_port.setText(other, "");
      return false;
    }
  }
  m_port.beep();
  return true;
}

}  // namespace conversion
