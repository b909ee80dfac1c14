#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace conversion {

// The explanation of the transformation that "?" shows, in UTF-8: the same
// text in every edition of the form.
inline constexpr std::string_view Description =
    "The Fisher Z-Transformation is a way to transform the sampling distribution of Pearson\u2019s r (i.e. the "
    "correlation coefficient) so that it becomes normally distributed. The formula to transform r to a z-score is: "
    "z\u2019 = .5[ln(1+r) \u2013 ln(1-r)]. The formula to transform a Fisher z to an r is: "
    "(exp(2*z')-1 / exp(2*z')+1).";

// The two entry fields.
enum class Field { r, z };

// What Calculate does with the fields' texts, besides hiding the
// description: the texts it writes, in the order it writes them, and then
// either the beep (both fields empty) or, possibly, the range message.
struct Calculation {
  struct Write {
    Field field = Field::r;
    std::string text;
  };
  std::array<Write, 2> writes;
  std::size_t writeCount = 0;
  bool beep = false;
  bool rangeMessage = false;
  // The r read from its field, the z read from its field (after the z
  // write, if any) and the final r, as Calculate read and computed them
  // (not set on a beep).
  double rRead = 0;
  double z = 0;
  double r = 0;
};

// The rule of Calculate, as a function of the two texts: a convertible r
// writes its z (z mask); the z text, as it then stands, is read and, when
// convertible, its r is written (r mask); the range message follows when
// the final r is out of range. The window applies it through its port and
// quenmar-cli calls it for every value, so both follow this one rule.
Calculation Calculate(std::string_view rText, std::string_view zText);

// Calculate's one write for a value typed alone into r (AppendCalculatedZ:
// the z text) or into z (AppendCalculatedR: the r text), appended to `out`,
// where Calculate comes to that write and no message: 0.000002 <= |r| <=
// 0.999998, whose z, written and read back, gives an r within range again
// (six decimals move r by less than 0.0000005), and 0.000002 <= |z| <=
// 6.10303, whose r is within range. False elsewhere, with `out` as it was:
// Calculate decides there. quenmar-cli's long columns go this way, at one
// logarithm or exponential and one text a value.
bool AppendCalculatedZ(std::string& out, double r);
bool AppendCalculatedR(std::string& out, double z);

// What the entry-form logic needs of the window: the two fields' texts, the
// description's visibility, the beep and the modal message. The window
// implements it over real controls; tests implement it with a model.
class FormPort {
 public:
  using Field = conversion::Field;

  virtual ~FormPort() = default;
  virtual std::string text(Field field) const = 0;
  virtual void setText(Field field, const std::string& text) = 0;
  virtual void setDescriptionVisible(bool visible) = 0;
  virtual void beep() = 0;
  // Returns when the user has dismissed the message.
  virtual void showMessage(std::string_view message) = 0;
};

// The behaviour of the conversion form. Each method answers one control event
// and reaches the controls only through the port.
class EntryForm {
 public:
  explicit EntryForm(FormPort& port) : m_port(port) {}

  // Key filter of a field, given the key's text. Returns true when the key is
  // refused (beep, nothing changes) and false when it goes on to the field,
  // after the other field has been emptied. Accepted: "-", ".", "/", "0"-"9",
  // Backspace (8) and Tab (9), judged by the first byte only; an empty text
  // and any non-ASCII key are refused.
  bool rEdit_KeyDown(std::string_view key);
  bool zEdit_KeyDown(std::string_view key);

  // Calculate: hides the description, then applies Calculate to the fields:
  // the writes in order, then the beep or the range message (the very last
  // step).
  void CalcBtn_Action();
  // Empties both fields and hides the description.
  void ClearBtn_Action();
  // Shows the description; pressing again keeps it shown.
  void qBtn_Action();
  // Mouse press on "?": not claimed (returns false), so the button's own
  // handling follows and ends in qBtn_Action. Touches nothing.
  bool qBtn_MouseDown(std::int64_t x, std::int64_t y);

  // Working storage of Calculate; each press assigns before it reads.
  double r = 0;
  double z = 0;

 private:
  bool keyDown(std::string_view key, FormPort::Field other);

  FormPort& m_port;
};

}  // namespace conversion
