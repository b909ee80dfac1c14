#include "conversion/entry_form.h"

#include <cstdint>

#include "conversion/conversion_rules.h"

namespace conversion {

bool EntryForm::rEdit_KeyDown(std::string_view key) { return keyDown(key, FormPort::Field::z); }

namespace {

// Val of a text Format has just written for Calculate ("+0.549306",
// "-.500000": a sign, at most two integer digits, a full stop and six
// decimals), without the search for where the number begins and ends:
// quenmar-cli calls Calculate for every line of a long column. Its digits
// make an integer below 2^53 and 10^6 is exact, so the one division gives
// the double nearest to the decimal, as Val does.
double readBack(std::string_view written) {
  std::uint64_t units = 0;
  for (std::size_t i = 1; i < written.size(); ++i) {
    if (written[i] != '.') units = units * 10 + static_cast<std::uint64_t>(written[i] - '0');
  }
  const double value = static_cast<double>(units) / 1e6;
  return written.front() == '-' ? -value : value;
}

}  // namespace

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
  const double z = result.writeCount == 1 ? readBack(result.writes[0].text) : Val(zText);
  if (ZConvertible(z)) {
    r = RFromZ(z);
    write(Field::r, Format(r, RMask));
  }
  result.rangeMessage = ROutOfRange(r);
  result.r = r;
  result.z = z;
  return result;
}

void EntryForm::CalcBtn_Action() {
  m_port.setDescriptionVisible(false);
  const Calculation calculation = Calculate(m_port.text(Field::r), m_port.text(Field::z));
  if (calculation.beep) {
    m_port.beep();
    return;
  }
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
    if ((code > 44 && code < 58) || code == 8 || code == 9) {
      m_port.setText(other, "");
      return false;
    }
  }
  m_port.beep();
  return true;
}

}  // namespace conversion
