/*
 * Holds the conversion form's logic. Calculate turns the two field texts into at most two writes,
 * a beep flag and a range flag, and CalcBtn_Action applies them to the port in that order. The key
 * filters refuse keys or empty the other field. AppendCalculatedZ and AppendCalculatedR append
 * Calculate's single write for a value that gives exactly one write and no message, and return
 * false elsewhere.
 */
#include "conversion/entry_form.h"

#include <cmath>

#include "conversion/conversion_rules.h"

namespace conversion {

// An accepted key in the r field empties the z field, so the next Calculate converts from r.
bool EntryForm::rEdit_KeyDown(std::string_view key) { return keyDown(key, FormPort::Field::z); }

Calculation Calculate(std::string_view rText, std::string_view zText) {
  Calculation result;
  if (rText.empty() && zText.empty()) {
    result.beep = true;
    return result;
  }
  const auto write = [&](Field field, std::string text) {
    result.writes[result.writeCount++] = {field, std::move(text)};
  };
  double r = Val(rText);
  result.rRead = r;
  if (RConvertible(r)) write(Field::z, Format(ZFromR(r), ZMask));
  // The z field as it now stands: after a conversion it holds the rounded z
  // just written, and r is recomputed from that text.
  const double z = result.writeCount == 1 ? ValOfFormatted(result.writes[0].text) : Val(zText);
  if (ZConvertible(z)) {
    r = RFromZ(z);
    write(Field::r, Format(r, RMask));
  }
  // The message is judged on the final r: the one recomputed from z when z converted, else the r
  // read.
  result.rangeMessage = ROutOfRange(r);
  result.r = r;
  result.z = z;
  return result;
}

namespace {

constexpr double CalculatedAloneLeast = 0.000002;
constexpr double CalculatedAloneLargestR = 0.999998;

}  // namespace

bool AppendCalculatedZ(std::string& out, double r) {
  const double magnitude = std::fabs(r);
  // Written as a negated range test so that NaN also returns false.
  if (!(magnitude >= CalculatedAloneLeast && magnitude <= CalculatedAloneLargestR)) return false;
  AppendFormat(out, ZFromR(r), ZMask);
  return true;
}

bool AppendCalculatedR(std::string& out, double z) {
  // NaN fails ZConvertible, so it also returns false.
  if (!(std::fabs(z) >= CalculatedAloneLeast && ZConvertible(z))) return false;
  AppendFormat(out, RFromZ(z), RMask);
  return true;
}

void EntryForm::CalcBtn_Action() {
  m_port.setDescriptionVisible(false);
  const Calculation calculation = Calculate(m_port.text(Field::r), m_port.text(Field::z));
  if (calculation.beep) {
    m_port.beep();
    return;
  }
  // Stored before the writes; on a beep, r and z keep the previous press's values.
  r = calculation.r;
  z = calculation.z;
  for (std::size_t i = 0; i < calculation.writeCount; ++i) {
    m_port.setText(calculation.writes[i].field, calculation.writes[i].text);
  }
  if (calculation.rangeMessage) m_port.showMessage(RangeMessage);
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
    // The codes 45 to 57 are '-' through '9', which includes '.' and '/'.
    if ((code > 44 && code < 58) || code == 8 || code == 9) {
      m_port.setText(other, "");
      return false;
    }
  }
  // An empty key or a refused first byte ends here, and true tells the caller to drop the key.
  m_port.beep();
  return true;
}

}  // namespace conversion
