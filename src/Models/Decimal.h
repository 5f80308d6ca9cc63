#pragma once

// Exact base-10 numbers for money.
//
// A Decimal is coefficient × 10^exponent with a signed coefficient of at most
// 38 decimal digits. Values are kept normalised (no trailing zeros in the
// coefficient, zero is 0 × 10^0), so equal values compare and print alike.
// Sums, differences and products are exact while they fit 38 significant
// digits; otherwise they, and every quotient, are rounded half-even to 38
// significant digits. Text in and out is plain decimal text with '.' as the
// point, independent of the process locale.

#include <QString>

#include <compare>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace dulvo {

class Decimal {
public:
    enum class RoundingMode {
        halfEven, // to nearest, ties to the even digit
        halfUp,   // to nearest, ties away from zero
        down,     // toward zero
        up,       // away from zero
    };

    static constexpr int maxDigits = 38;

    Decimal() = default; // zero
    Decimal(int v);
    Decimal(long v);
    Decimal(long long v);
    Decimal(unsigned v);
    Decimal(unsigned long v);
    Decimal(unsigned long long v);
    Decimal(bool) = delete;   // no silent 0/1
    Decimal(double) = delete; // go through fromDouble()

    // Plain decimal text: [+-] digits [. digits] [(e|E) [+-] digits], with at
    // least one mantissa digit and no surrounding spaces. More than 38
    // significant digits round half-even to 38. Values whose leading digit
    // lies beyond 10^±10000 are refused.
    static std::optional<Decimal> parse(std::string_view text);
    static std::optional<Decimal> parse(const QString &text);
    static std::optional<Decimal> parse(const char *text) { return parse(std::string_view(text)); }

    // Through the shortest text that reads back as d, so 0.1 becomes exactly
    // 0.1. Nothing for NaN and infinities.
    static std::optional<Decimal> fromDouble(double d);
    double toDouble() const; // nearest double; ±inf / ±0 beyond its range

    // Canonical plain text: never exponent notation, no trailing fraction
    // zeros, "0" for zero. 1.50 -> "1.5", 1e3 -> "1000".
    std::string toStdString() const;
    QString toString() const;

    // Rounded half-even to `places` fraction digits and printed with exactly
    // that many (none when places <= 0). Never "-0.00".
    std::string toFixedString(int places) const;

    // Rounded to `places` fraction digits; a negative count rounds to tens,
    // hundreds, ...
    Decimal rounded(int places, RoundingMode mode = RoundingMode::halfEven) const;

    bool isZero() const { return coefficient_ == 0; }
    bool isNegative() const { return coefficient_ < 0; }
    int sign() const { return coefficient_ < 0 ? -1 : coefficient_ > 0 ? 1 : 0; }

    Decimal operator-() const;
    Decimal abs() const;

    // The value as a 64-bit coefficient and its exponent, when the
    // coefficient fits (for compact storage); fromParts() takes them back.
    bool toParts(long long &coefficient, int &exponent) const;
    static Decimal fromParts(long long coefficient, int exponent);

    // Truncated toward zero; nothing when outside the range of long long.
    std::optional<long long> toInt64() const;

    // Nothing when b is zero. operator/ throws std::domain_error instead.
    static std::optional<Decimal> divide(const Decimal &a, const Decimal &b);

    // Arithmetic throws std::overflow_error only when a result's exponent
    // leaves the range of int (far beyond any amount).
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    friend Decimal operator/(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &b) { return *this = *this + b; }
    Decimal &operator-=(const Decimal &b) { return *this = *this - b; }
    Decimal &operator*=(const Decimal &b) { return *this = *this * b; }
    Decimal &operator/=(const Decimal &b) { return *this = *this / b; }

    friend bool operator==(const Decimal &a, const Decimal &b)
    {
        return a.coefficient_ == b.coefficient_ && a.exponent_ == b.exponent_;
    }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b);

    friend std::ostream &operator<<(std::ostream &os, const Decimal &d); // toStdString()

private:
    __extension__ typedef __int128 Int128;

    Decimal(Int128 coefficient, int exponent) : coefficient_(coefficient), exponent_(exponent) {}
    static Decimal fromInteger(Int128 v);
    friend struct DecimalOps;

    Int128 coefficient_ = 0; // |coefficient_| < 10^38, no trailing zeros
    int exponent_ = 0;       // 0 when the value is zero
};

} // namespace dulvo
