/*
 * Implements a decimal number held as a signed integer coefficient of at most 38 digits times a
 * power of ten. Sums, products and quotients are first built as unsigned 256-bit magnitudes with
 * the sign kept apart, then pass through DecimalOps::make, which rounds once, strips trailing
 * zeros and checks the exponent. Text and doubles enter through the parser, with a shortcut for
 * short plain numbers. Output starts from the coefficient's digits and places the point from the
 * exponent. The only shared data are constant powers of ten, so the operations have no required
 * order.
 */
#include "Models/Decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace dulvo {

namespace {

// The 128-bit integers are a compiler extension, not standard C++; __extension__ keeps pedantic
// builds from warning about them.
__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 I128;

constexpr int kDigits = Decimal::maxDigits;
// Bounds the position of the leading digit in parsed text, so 1e10000 is read and 1e10001 is
// refused. Arithmetic is not held to it: make() limits results only to the range of int.
constexpr long long kParseExponentLimit = 10000;

// Powers of ten that fit 128 bits: 10^0 .. 10^38.
constexpr std::array<U128, 39> kPow10 = [] {
    std::array<U128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// Zero counts as one digit. The stop at 39 keeps the index inside kPow10, and 39 digits is also
// the longest a 128-bit value can be.
int digitCount(U128 v)
{
    int n = 1;
    while (n < 39 && v >= kPow10[n])
        ++n;
    return n;
}

// Unsigned 256-bit integer, little-endian 64-bit limbs. Enough for the exact
// product of two coefficients and for a coefficient scaled by 10^39.
struct U256 {
    std::array<std::uint64_t, 4> w{};

    static U256 from(U128 v)
    {
        U256 r;
        r.w[0] = static_cast<std::uint64_t>(v);
        r.w[1] = static_cast<std::uint64_t>(v >> 64);
        return r;
    }

    bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
    bool isOdd() const { return (w[0] & 1) != 0; }
    bool fits128() const { return (w[2] | w[3]) == 0; }
    U128 low128() const { return (static_cast<U128>(w[1]) << 64) | w[0]; }

    // Limb product plus carry cannot overflow t: (2^64 - 1)^2 + (2^64 - 1) is below 2^128. A carry
    // out of the top limb is dropped, so callers must know that the product fits 256 bits.
    void mulSmall(std::uint64_t m)
    {
        U128 carry = 0;
        for (auto &limb : w) {
            const U128 t = static_cast<U128>(limb) * m + carry;
            limb = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
    }

    void addSmall(std::uint64_t a)
    {
        U128 carry = a;
        for (auto &limb : w) {
            if (carry == 0)
                break;
            const U128 t = static_cast<U128>(limb) + carry;
            limb = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
    }

    // Divides in place; returns the remainder.
    std::uint64_t divSmall(std::uint64_t d)
    {
        // The remainder carried down is less than d, so each partial quotient fits one limb.
        // Working from the top limb down is what makes this carry possible. d must not be zero.
        U128 rem = 0;
        for (int i = 3; i >= 0; --i) {
            const U128 cur = (rem << 64) | w[i];
            w[i] = static_cast<std::uint64_t>(cur / d);
            rem = cur % d;
        }
        return static_cast<std::uint64_t>(rem);
    }

    bool bit(int i) const { return (w[i / 64] >> (i % 64)) & 1; }
    void setBit(int i) { w[i / 64] |= std::uint64_t{1} << (i % 64); }

    int bitLength() const
    {
        // The test for zero also guards __builtin_clzll, which is undefined for 0. A value of zero
        // has length 0, so divWide() then runs no step and gives quotient 0.
        for (int i = 3; i >= 0; --i)
            if (w[i] != 0)
                return i * 64 + 64 - __builtin_clzll(w[i]);
        return 0;
    }

    friend std::strong_ordering operator<=>(const U256 &a, const U256 &b)
    {
        for (int i = 3; i >= 0; --i)
            if (a.w[i] != b.w[i])
                return a.w[i] <=> b.w[i];
        return std::strong_ordering::equal;
    }
    friend bool operator==(const U256 &, const U256 &) = default;

    friend U256 operator+(const U256 &a, const U256 &b)
    {
        U256 r;
        U128 carry = 0;
        for (int i = 0; i < 4; ++i) {
            const U128 t = static_cast<U128>(a.w[i]) + b.w[i] + carry;
            r.w[i] = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
        return r;
    }

    // Requires a >= b.
    friend U256 operator-(const U256 &a, const U256 &b)
    {
        U256 r;
        std::uint64_t borrow = 0;
        for (int i = 0; i < 4; ++i) {
            // Adding the borrow to a limb of all ones wraps bi to 0. The subtraction then leaves
            // a.w[i] as it is, which is right modulo 2^64, but the borrow must still go on;
            // wrapped records that.
            const std::uint64_t bi = b.w[i] + borrow;
            const bool wrapped = borrow != 0 && bi == 0; // b.w[i] was all ones
            r.w[i] = a.w[i] - bi;
            borrow = (wrapped || a.w[i] < bi) ? 1 : 0;
        }
        return r;
    }
};

// Schoolbook multiplication on 64-bit halves: a0*b0 sits at limb 0, the two cross products at limb
// 1 and a1*b1 at limb 2. Two 128-bit factors cannot exceed 256 bits, so no carry is lost.
U256 mulWide(U128 a, U128 b)
{
    const std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
    const std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
    U256 r = U256::from(static_cast<U128>(a0) * b0);
    auto addAt = [&r](int limb, U128 v) {
        U256 t;
        t.w[limb] = static_cast<std::uint64_t>(v);
        if (limb + 1 < 4)
            t.w[limb + 1] = static_cast<std::uint64_t>(v >> 64);
        r = r + t;
    };
    addAt(1, static_cast<U128>(a0) * b1);
    addAt(1, static_cast<U128>(a1) * b0);
    addAt(2, static_cast<U128>(a1) * b1);
    return r;
}

// Scales by 10^n; the caller guarantees the result fits.
void mulPow10(U256 &v, long long n)
{
    // 10^19 is the largest power of ten that fits the 64-bit factor of mulSmall(), so larger
    // scales go in steps. For n = 39 that is 19, 19 and then a last factor of 10^1.
    for (; n >= 19; n -= 19)
        v.mulSmall(10'000'000'000'000'000'000ULL);
    if (n > 0)
        v.mulSmall(static_cast<std::uint64_t>(kPow10[n]));
}

// The smallest value with 39 digits, which is what a coefficient of 38 nines becomes when rounding
// adds one.
const U256 &pow10Limit() // 10^38
{
    static const U256 limit = U256::from(kPow10[kDigits]);
    return limit;
}

int digitCount(U256 v)
{
    if (v.fits128())
        return digitCount(v.low128());
    int n = 0;
    // Each division by 10 removes exactly one digit, so the digits removed plus those of the
    // 128-bit rest give the full count. v is a copy, and the caller's number stays intact.
    while (!v.fits128()) {
        v.divSmall(10);
        ++n;
    }
    return n + digitCount(v.low128());
}

// Long division of n by d (d != 0, d < 2^127); returns the quotient.
U256 divWide(const U256 &n, U128 d, U128 &remainder)
{
    U256 q;
    U128 rem = 0;
    // Binary long division, one bit of n at a time from the top. rem stays below d between steps,
    // so with d < 2^127 the shift cannot push a bit out of 128.
    for (int i = n.bitLength() - 1; i >= 0; --i) {
        rem = (rem << 1) | (n.bit(i) ? 1 : 0);
        if (rem >= d) {
            rem -= d;
            q.setBit(i);
        }
    }
    remainder = rem;
    return q;
}

// The cast comes before the negation because negating the lowest signed 128-bit value would
// overflow, while unsigned negation wraps to the right magnitude.
U128 magnitude(I128 c) { return c < 0 ? -static_cast<U128>(c) : static_cast<U128>(c); }

// Digits of a magnitude, most significant first.
std::string digitsOf(U128 v)
{
    // 39 digits at most, so 40 bytes suffice. The do-while makes zero come out as "0" and not as
    // an empty string.
    char buf[40];
    char *p = buf + sizeof buf;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    return std::string(p, buf + sizeof buf);
}

} // namespace

struct DecimalOps {
    using Int128 = Decimal::Int128;
    using Mode = Decimal::RoundingMode;

    // Builds the value (-1)^negative × (mag + sticky) × 10^exp, where sticky
    // stands for a nonzero fraction below mag's last digit, rounded with `mode`
    // to at most 38 digits and to no finer unit than 10^targetExp. Callers
    // that pass sticky keep at least one digit below the rounding position.
    static Decimal make(bool negative, U256 mag, long long exp, bool sticky = false,
                        Mode mode = Mode::halfEven, long long targetExp = LLONG_MIN)
    {
        // The digits to cut are those beyond 38, or more when targetExp asks for a coarser unit.
        // LLONG_MIN means no target and is tested first, since subtracting exp from it could
        // overflow.
        long long drop = std::max<long long>(digitCount(mag) - kDigits, 0);
        if (targetExp != LLONG_MIN && targetExp - exp > drop)
            drop = targetExp - exp;

        if (drop > 0) {
            int roundDigit = 0;
            for (long long i = 0; i < drop; ++i) {
                // Only the last digit cut decides the rounding; the ones cut before it are folded
                // into sticky. Cutting 3 digits from 12501 leaves 12 with roundDigit 5 and sticky
                // set by the final 1, so it is above the tie and goes to 13.
                sticky = sticky || roundDigit != 0;
                if (mag.isZero()) { // everything left is zeros above the cut
                    roundDigit = 0;
                    // Leaving early is allowed because exp still moves by the whole drop below. It
                    // also keeps the loop short when the target lies far above the value.
                    break;
                }
                roundDigit = static_cast<int>(mag.divSmall(10));
            }
            exp += drop;

            bool increment = false;
            switch (mode) {
            case Mode::halfEven:
                // A true tie goes to the even neighbour: 2.345 to two places leaves 234 and digit
                // 5, and stays 2.34, while 2.355 becomes 2.36. halfUp would give 2.35 for the
                // first. The modes work on the magnitude, so halfUp and up move away from zero for
                // negatives too.
                increment = roundDigit > 5 || (roundDigit == 5 && (sticky || mag.isOdd()));
                break;
            case Mode::halfUp:
                increment = roundDigit >= 5;
                break;
            case Mode::down:
                break;
            case Mode::up:
                increment = roundDigit != 0 || sticky;
                break;
            }
            if (increment) {
                mag.addSmall(1);
                // The carry ran through 38 nines and made a 39th digit. Dividing 10^38 by 10 is
                // exact, so the limit of 38 digits holds again without a second rounding.
                if (mag == pow10Limit()) {
                    mag.divSmall(10);
                    ++exp;
                }
            }
        }

        U128 c = mag.low128();
        // A value rounded away to nothing loses its sign here. The return is also needed before
        // the loop below, which would never end on zero.
        if (c == 0)
            return Decimal();
        // Gives each value one form: 1200 × 10^0 is stored as 12 × 10^2.
        while (c % 10 == 0) {
            c /= 10;
            ++exp;
        }
        // Exponents are long long up to this point, so adding or subtracting two int exponents
        // cannot wrap before the check. This makes the arithmetic operators able to throw.
        if (exp > INT_MAX || exp < INT_MIN)
            throw std::overflow_error("Decimal exponent out of range");
        const Int128 signedC = static_cast<Int128>(c);
        return Decimal(negative ? -signedC : signedC, static_cast<int>(exp));
    }

    static U256 magnitudeOf(const Decimal &d) { return U256::from(magnitude(d.coefficient_)); }

    static Decimal add(const Decimal &a, const Decimal &b)
    {
        if (a.isZero())
            return b;
        if (b.isZero())
            return a;

        const long long ea = a.exponent_, eb = b.exponent_;
        // Powers of ten of the leading digits: 250, held as 25 × 10^1, gives 1 + 2 - 1 = 2.
        const long long ta = ea + digitCount(magnitude(a.coefficient_)) - 1;
        const long long tb = eb + digitCount(magnitude(b.coefficient_)) - 1;
        const long long top = std::max(ta, tb);

        // Digits more than 42 places below the leading digit cannot reach a
        // 38-digit result except through rounding. When one operand reaches
        // below that cut, it is truncated there and its tail is replaced by a
        // single 1 one place lower: the sum then lies strictly inside the same
        // step of the rounding grid as the exact sum and rounds alike.
        const long long cut = std::max(std::min(ea, eb), top - 42);
        // For 1 + 10^-50 the leading place is 0 and cut is -42, so base is -43. The first operand
        // becomes 10^43 and the second just 1; make() rounds the sum back to 1. At most one
        // operand is truncated, as the one with the higher leading digit ends no more than 37
        // places below it.
        const bool truncating = std::min(ea, eb) < cut;
        const long long base = truncating ? cut - 1 : cut;

        auto align = [&](const Decimal &d) {
            U256 m = magnitudeOf(d);
            const long long e = d.exponent_;
            if (e >= cut) {
                mulPow10(m, e - base);
                return m;
            }
            // Reached only when truncating. A shift above 38 moves the whole coefficient below the
            // cut and would also index past kPow10, so q is 0 then. The factor 10 converts q from
            // units of 10^cut to units of 10^base, leaving the last digit free for the tail mark.
            const long long shift = cut - e;
            U128 c = magnitude(d.coefficient_);
            U128 q = shift > kDigits ? 0 : c / kPow10[shift];
            const bool rest = q * (shift > kDigits ? 0 : kPow10[shift]) != c;
            U256 r = U256::from(q);
            r.mulSmall(10);
            r.addSmall(rest ? 1 : 0);
            return r;
        };

        const U256 ma = align(a), mb = align(b);
        if (a.isNegative() == b.isNegative())
            return make(a.isNegative(), ma + mb, base);
        // U256 has no sign, so the smaller magnitude is taken from the larger and the result gets
        // the sign of the larger.
        const auto order = ma <=> mb;
        if (order == 0)
            return Decimal();
        return order > 0 ? make(a.isNegative(), ma - mb, base) : make(b.isNegative(), mb - ma, base);
    }

    static Decimal multiply(const Decimal &a, const Decimal &b)
    {
        if (a.isZero() || b.isZero())
            return Decimal();
        // The product, up to 76 digits, is exact in 256 bits, so make() does the only rounding.
        return make(a.isNegative() != b.isNegative(),
                    mulWide(magnitude(a.coefficient_), magnitude(b.coefficient_)),
                    static_cast<long long>(a.exponent_) + b.exponent_);
    }

    static Decimal divide(const Decimal &a, const Decimal &b)
    {
        if (a.isZero())
            return Decimal();
        const U128 ca = magnitude(a.coefficient_), cb = magnitude(b.coefficient_);
        // Scale the dividend so the quotient has 39 or 40 digits: one more
        // than kept, with the remainder as the sticky tail. The scaled
        // dividend stays below 10^77 < 2^256.
        const long long k = kDigits + 1 - digitCount(ca) + digitCount(cb);
        U256 n = U256::from(ca);
        mulPow10(n, k);
        U128 rem = 0;
        const U256 q = divWide(n, cb, rem);
        return make(a.isNegative() != b.isNegative(), q,
                    static_cast<long long>(a.exponent_) - b.exponent_ - k, rem != 0);
    }

    // Plain digits with an optional sign and point, no exponent and at most
    // 18 significant digits (every stored amount): read into one 64-bit
    // integer. Nothing when the text is anything else, which parse() reads
    // the long way.
    static std::optional<Decimal> parseShort(std::string_view s)
    {
        std::size_t i = 0;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negative = s[i++] == '-';
        std::uint64_t mag = 0;
        int kept = 0;
        long long fraction = 0;
        bool anyDigit = false, point = false;
        for (; i < s.size(); ++i) {
            const char ch = s[i];
            if (ch == '.' && !point) {
                point = true;
                continue;
            }
            // A second point lands here as well. Leading zeros are not counted in kept, but
            // trailing ones are; 18 digits cannot overflow the 64-bit mag.
            if (ch < '0' || ch > '9' || kept == 18)
                return std::nullopt;
            anyDigit = true;
            fraction += point ? 1 : 0;
            if (kept == 0 && ch == '0')
                continue; // leading zero
            mag = mag * 10 + std::uint64_t(ch - '0');
            ++kept;
        }
        if (!anyDigit || fraction > kParseExponentLimit)
            return std::nullopt;
        if (mag == 0)
            return Decimal();
        long long exp = -fraction;
        // This path does not go through make(), so it strips trailing zeros itself: "1.50" is read
        // as 150 with exponent -2 and stored as 15 with exponent -1.
        while (mag % 10 == 0) {
            mag /= 10;
            ++exp;
        }
        const Int128 c = static_cast<Int128>(mag);
        return Decimal(negative ? -c : c, static_cast<int>(exp));
    }

    static std::optional<Decimal> parse(std::string_view s)
    {
        // 20 characters hold a sign, a point and 18 digits. A refusal by parseShort() is not
        // final: exponents and longer numbers are read again from the start below.
        if (s.size() <= 20)
            if (std::optional<Decimal> d = parseShort(s))
                return d;
        std::size_t i = 0;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negative = s[i++] == '-';

        // Mantissa: keep the first 39 significant digits, the rest only as
        // "something nonzero follows".
        U256 mag;
        int kept = 0;
        bool sticky = false;
        long long dropped = 0;      // significant digits beyond the kept ones
        long long fraction = 0;     // digits after the point
        bool anyDigit = false, point = false;
        for (; i < s.size(); ++i) {
            const char ch = s[i];
            if (ch == '.') {
                if (point)
                    return std::nullopt;
                point = true;
                continue;
            }
            if (ch < '0' || ch > '9')
                break;
            anyDigit = true;
            if (point)
                ++fraction;
            const int digit = ch - '0';
            if (kept == 0 && digit == 0)
                continue; // leading zero
            // The 39th digit serves as the rounding digit, which make() needs when sticky is
            // passed. If it is a 5 and all later digits are zero, the value is a tie; one nonzero
            // digit further on sets sticky and rounds it up.
            if (kept < kDigits + 1) {
                mag.mulSmall(10);
                mag.addSmall(static_cast<std::uint64_t>(digit));
                ++kept;
            } else {
                ++dropped;
                sticky = sticky || digit != 0;
            }
        }
        if (!anyDigit)
            return std::nullopt;

        long long exponent = 0;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            bool expNegative = false;
            if (i < s.size() && (s[i] == '+' || s[i] == '-'))
                expNegative = s[i++] == '-';
            bool expDigit = false;
            for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
                expDigit = true;
                // The cap keeps a very long exponent from overflowing while its remaining digits
                // are still consumed and checked.
                exponent = std::min<long long>(exponent * 10 + (s[i] - '0'), 1'000'000'000'000LL);
            }
            if (!expDigit)
                return std::nullopt;
            if (expNegative)
                exponent = -exponent;
        }
        if (i != s.size())
            return std::nullopt;
        // Zero is accepted with any well-formed exponent, since this comes before the range check.
        if (kept == 0)
            return Decimal();

        // Each fraction digit lowers the unit and each dropped digit raises it. "12.5e3" gives mag
        // 125 and exp 3 - 1 + 0 = 2, which is 12500.
        const long long exp = exponent - fraction + dropped;
        auto leadingOutOfRange = [](long long leading) {
            return leading > kParseExponentLimit || leading < -kParseExponentLimit;
        };
        if (leadingOutOfRange(exp + kept - 1))
            return std::nullopt;
        const Decimal d = make(negative, mag, exp, sticky);
        // Checked again because rounding can carry into a new leading digit: 39 nines written as
        // 9.99...e10000 pass the first check but round to 1e10001.
        if (leadingOutOfRange(static_cast<long long>(d.exponent_) + digitCount(magnitude(d.coefficient_)) - 1))
            return std::nullopt;
        return d;
    }
};

Decimal Decimal::fromInteger(Int128 v)
{
    // 128-bit input can have 39 digits, in which case make() rounds it half to even. The
    // constructors below pass at most 64 bits, so they are exact.
    return DecimalOps::make(v < 0, U256::from(magnitude(v)), 0);
}

bool Decimal::toParts(long long &coefficient, int &exponent) const
{
    // A coefficient too wide for 64 bits gives false and leaves both outputs untouched, so the
    // caller must look at the result before using them.
    if (coefficient_ < Int128(std::numeric_limits<long long>::min())
        || coefficient_ > Int128(std::numeric_limits<long long>::max()))
        return false;
    coefficient = static_cast<long long>(coefficient_);
    exponent = exponent_;
    return true;
}

Decimal Decimal::fromParts(long long coefficient, int exponent)
{
    // Parts of a value kept normalised come back as they were; anything else
    // is normalised on the way in.
    Decimal d = fromInteger(coefficient);
    // With exponent 0 nothing is left to apply, and fromInteger() has already normalised the
    // value.
    if (d.isZero() || exponent == 0)
        return d;
    // A coefficient that does not end in 0 is already in normal form, so it can be stored directly
    // with its exponent.
    if (coefficient % 10 != 0)
        return Decimal(Int128(coefficient), exponent);
    return d * *parse("1e" + std::to_string(exponent));
}

Decimal::Decimal(int v) : Decimal(fromInteger(v)) {}
Decimal::Decimal(long v) : Decimal(fromInteger(v)) {}
Decimal::Decimal(long long v) : Decimal(fromInteger(v)) {}
Decimal::Decimal(unsigned v) : Decimal(fromInteger(v)) {}
Decimal::Decimal(unsigned long v) : Decimal(fromInteger(v)) {}
Decimal::Decimal(unsigned long long v) : Decimal(fromInteger(v)) {}

std::optional<Decimal> Decimal::parse(std::string_view text)
{
    return DecimalOps::parse(text);
}

std::optional<Decimal> Decimal::parse(const QString &text)
{
    const QByteArray utf8 = text.toUtf8(); // anything non-ASCII is refused by the parser
    return DecimalOps::parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::optional<Decimal> Decimal::fromDouble(double d)
{
    // Infinities and NaN have no decimal form and give no value.
    if (!std::isfinite(d))
        return std::nullopt;
    char buf[64];
    // to_chars without a precision writes the shortest text that reads back as the same double, so
    // 0.1 becomes exactly 1 × 10^-1 and not the long binary expansion behind it.
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return DecimalOps::parse(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

double Decimal::toDouble() const
{
    if (isZero())
        return 0.0;
    // Scientific text keeps huge and tiny values short; the reading is exact.
    std::string text = digitsOf(magnitude(coefficient_));
    text += 'e';
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, exponent_);
    text.append(buf, res.ptr);

    double value = 0.0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value unchanged when the result is out of range, so infinity or zero has
    // to be chosen here from the exponent. The sign is applied afterwards.
    if (parsed.ec == std::errc::result_out_of_range) {
        // At most 38 digits, so only a positive exponent can overflow.
        value = exponent_ > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return isNegative() ? -value : value;
}

std::string Decimal::toStdString() const
{
    const std::string digits = digitsOf(magnitude(coefficient_));
    std::string out = isNegative() ? "-" : "";
    if (exponent_ >= 0) {
        out += digits;
        if (!isZero())
            out.append(static_cast<std::size_t>(exponent_), '0');
        return out;
    }
    // Widened before negation, since the lowest int has no positive counterpart.
    const std::size_t fraction = static_cast<std::size_t>(-static_cast<long long>(exponent_));
    // 15 × 10^-1 has one fraction digit out of two and prints "1.5". 5 × 10^-3 has fewer digits
    // than places, so the other branch puts two zeros after the point: "0.005".
    if (fraction < digits.size()) {
        out.append(digits, 0, digits.size() - fraction);
        out += '.';
        out.append(digits, digits.size() - fraction);
    } else {
        out += "0.";
        out.append(fraction - digits.size(), '0');
        out += digits;
    }
    return out;
}

QString Decimal::toString() const
{
    return QString::fromLatin1(toStdString());
}

std::string Decimal::toFixedString(int places) const
{
    // The sign is later read from the rounded value, so -0.001 at two places prints "0.00" without
    // a minus. Zero or negative places print no point.
    const Decimal r = rounded(places);
    const std::size_t fraction = places > 0 ? static_cast<std::size_t>(places) : 0;
    std::string digits = digitsOf(magnitude(r.coefficient_));
    // Scale the digits to units of 10^-fraction; rounding left no finer unit.
    const long long zeros = r.isZero() ? 0 : static_cast<long long>(r.exponent_) + static_cast<long long>(fraction);
    // 2.5 at two places is 25 with exponent -1, so one zero makes "250" and then "2.50".
    digits.append(static_cast<std::size_t>(zeros), '0');
    // Pads to one digit more than the fraction, so that a digit stands before the point: 0.05 at
    // two places goes from "5" to "005" and prints "0.05".
    if (digits.size() <= fraction)
        digits.insert(0, fraction + 1 - digits.size(), '0');

    std::string out = r.isNegative() ? "-" : "";
    out.append(digits, 0, digits.size() - fraction);
    if (fraction > 0) {
        out += '.';
        out.append(digits, digits.size() - fraction);
    }
    return out;
}

Decimal Decimal::rounded(int places, RoundingMode mode) const
{
    const long long target = -static_cast<long long>(places);
    // An exponent at or above the target means no digit lies below the wanted place, so the value
    // is returned unpadded. Negative places round left of the point: -2 makes the unit 100.
    if (isZero() || exponent_ >= target)
        return *this;
    return DecimalOps::make(isNegative(), DecimalOps::magnitudeOf(*this), exponent_, false, mode, target);
}

Decimal Decimal::operator-() const
{
    // The magnitude is below 10^38, well inside a signed 128-bit integer, so negation cannot
    // overflow.
    return Decimal(-coefficient_, exponent_);
}

Decimal Decimal::abs() const
{
    return isNegative() ? -*this : *this;
}

std::optional<long long> Decimal::toInt64() const
{
    Int128 v = 0;
    if (exponent_ >= 0) {
        // |v| >= 10^19 > LLONG_MAX is out of range; below that the scaled
        // value cannot overflow 128 bits.
        if (!isZero() && (exponent_ > 18 || magnitude(coefficient_) >= kPow10[19]))
            return std::nullopt;
        v = coefficient_ * static_cast<Int128>(kPow10[exponent_]);
    } else {
        const long long shift = -static_cast<long long>(exponent_);
        // Integer division drops the fraction toward zero, so -2.7 gives -2. More than 38 places
        // below the point leaves nothing of a 38-digit coefficient, and the test keeps the index
        // inside kPow10.
        v = shift > kDigits ? 0 : coefficient_ / static_cast<Int128>(kPow10[shift]);
    }
    if (v > LLONG_MAX || v < LLONG_MIN)
        return std::nullopt;
    return static_cast<long long>(v);
}

std::optional<Decimal> Decimal::divide(const Decimal &a, const Decimal &b)
{
    // Reports a zero divisor as an empty result, where operator/ throws. DecimalOps::divide() does
    // not check for it, so both callers must.
    if (b.isZero())
        return std::nullopt;
    return DecimalOps::divide(a, b);
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    return DecimalOps::add(a, b);
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    return DecimalOps::add(a, -b);
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    return DecimalOps::multiply(a, b);
}

Decimal operator/(const Decimal &a, const Decimal &b)
{
    if (b.isZero())
        throw std::domain_error("Decimal division by zero");
    return DecimalOps::divide(a, b);
}

std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
{
    // Differing signs settle the order at once, and past this point both values are zero or
    // neither is.
    if (a.sign() != b.sign())
        return a.sign() <=> b.sign();
    if (a.isZero())
        return std::strong_ordering::equal;

    // Same sign, both nonzero: compare magnitudes, then flip for negatives.
    U128 ma = magnitude(a.coefficient_), mb = magnitude(b.coefficient_);
    const int na = digitCount(ma), nb = digitCount(mb);
    const long long leadA = static_cast<long long>(a.exponent_) + na - 1;
    const long long leadB = static_cast<long long>(b.exponent_) + nb - 1;
    // The place of the leading digit decides first, which avoids scaling by a large exponent gap.
    // When it is equal only the digit counts differ: 2.5 and 2.45 compare as 250 and 245.
    std::strong_ordering order = leadA <=> leadB;
    if (order == 0) {
        // Same leading position: align the shorter coefficient (stays < 10^38).
        if (na < nb)
            ma *= kPow10[nb - na];
        else
            mb *= kPow10[na - nb];
        order = ma <=> mb;
    }
    if (a.isNegative())
        return order == 0 ? order : (order < 0 ? std::strong_ordering::greater : std::strong_ordering::less);
    return order;
}

std::ostream &operator<<(std::ostream &os, const Decimal &d)
{
    return os << d.toStdString();
}

} // namespace dulvo
