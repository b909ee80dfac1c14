#pragma once

#include <cmath>

// Sums that keep about 32 significant digits: each is an unevaluated pair of
// doubles, high + low, with the rounding error of every step carried in the
// low part (Dekker's and Knuth's error-free transformations). A sum of
// millions of terms, or a difference of two large sums, then keeps every
// digit a double can show.
namespace statistics {

class WideSum {
 public:
  WideSum() = default;
  explicit WideSum(double value) : m_high(value) {}

  // The sum of the two parts, rounded once.
  double value() const { return m_high + m_low; }

  WideSum& operator+=(double x) {
    double error = 0;
    const double sum = twoSum(m_high, x, error);
    m_low += error;
    normalize(sum);
    return *this;
  }

  WideSum& operator+=(const WideSum& other) {
    double error = 0;
    const double sum = twoSum(m_high, other.m_high, error);
    m_low += error + other.m_low;
    normalize(sum);
    return *this;
  }

  friend WideSum operator+(WideSum a, const WideSum& b) { return a += b; }
  friend WideSum operator-(WideSum a, const WideSum& b) { return a += -b; }
  WideSum operator-() const {
    WideSum negated;
    negated.m_high = -m_high;
    negated.m_low = -m_low;
    return negated;
  }

  // The exact product of two doubles, as a pair.
  static WideSum product(double a, double b) {
    WideSum result;
    result.m_high = a * b;
    result.m_low = std::fma(a, b, -result.m_high);
    return result;
  }

  // This pair times a double, to about 32 digits.
  WideSum times(double b) const {
    WideSum result = product(m_high, b);
    result.m_low += m_low * b;
    result.normalize(result.m_high);
    return result;
  }

  WideSum times(const WideSum& b) const {
    WideSum result = product(m_high, b.m_high);
    result.m_low += m_high * b.m_low + m_low * b.m_high;
    result.normalize(result.m_high);
    return result;
  }

  // This pair divided by another, to about 32 digits: one long-division step
  // on the remainder.
  WideSum over(const WideSum& b) const {
    const double quotient = m_high / b.m_high;
    const WideSum remainder = *this - b.times(quotient);
    WideSum result;
    result.m_high = quotient;
    result.m_low = remainder.value() / b.m_high;
    result.normalize(result.m_high);
    return result;
  }

 private:
  // a + b = sum + error exactly (Knuth's TwoSum, for any order of magnitude).
  static double twoSum(double a, double b, double& error) {
    const double sum = a + b;
    const double bVirtual = sum - a;
    error = (a - (sum - bVirtual)) + (b - bVirtual);
    return sum;
  }

  void normalize(double high) {
    const double sum = high + m_low;
    m_low = m_low - (sum - high);
    m_high = sum;
  }

  double m_high = 0;
  double m_low = 0;
};

}  // namespace statistics
