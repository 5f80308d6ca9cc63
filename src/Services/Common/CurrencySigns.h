#pragma once

// The signs and codes amounts are written with: one table for typed and
// imported amounts alike, and one way of finding them beside a number.
//
// The table is ICU's: every currency's symbol and narrow symbol ("CA$",
// "$"), each locale's symbols of its own currency ("$" in en_CA, "kr" in
// sv_SE, "Rs" in ur_PK), and the user's locale's symbols of every currency;
// with them the usual forms ICU does not write: "C$" for the Canadian
// dollar, "Rs" and "Rs." for the Indian rupee, "Fr." and "SFr." for the
// Swiss franc. A sign of one ASCII letter ("R", "K") is left out: beside a
// number it reads as a word, a unit or an exponent. Codes are the ISO 4217
// codes of the currencies in use (isKnownCurrencyCode), in any letter case.
// Signs are matched in any letter case ("us$").
//
// A sign may name several currencies ("$": the US, Canadian and Australian
// dollars and more; "¥": the yen and the yuan). Beside an amount of a record
// in one of them it names that one ("$5" in a record in CAD is CAD). Without
// that, it names one only where it is the user's locale's own symbol of one
// ("£" in en_GB, "US$") or names just one ("₹", "Fr."); else it is left
// unsettled, for the user to be asked.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace dulvo {

// Whether `code` is the ISO 4217 code of a currency in use that ICU knows,
// in any letter case ("BHD", "eur"; not "ABC", nor "XXX", "XAU" or "DEM").
bool isKnownCurrencyCode(QStringView code);

class CurrencyMark {
public:
    // The sign or code `text` is, whole (no spaces around it); nothing for
    // any other text.
    static std::optional<CurrencyMark> of(QStringView text);

    // The code the mark names beside an amount in `currency` (an ISO code,
    // any letter case; empty when not known): `currency` in capitals where
    // the mark may name it, else the one it names for sure; empty where it
    // names more than one and none for sure ("$" outside a dollar).
    QString in(QStringView currency = {}) const;
    // The one currency a message names for the mark: the one it names for
    // sure, else the one whose sign it is in English ("$": USD; "¥": JPY),
    // else the first of its codes.
    QString usual() const { return m_codes.front(); }
    // Every currency it may name, the usual one first.
    const QStringList &codes() const { return m_codes; }

private:
    QStringList m_codes; // never empty
    bool m_sure = false; // names m_codes.front() for sure
    friend struct SignTable;
};

// An amount's text as [sign] [mark] [sign] number, or [sign] number [mark],
// with or without spaces beside the mark ("-£5", "£-5", "5 €", "EUR 89",
// "Rs.450", "12.95 Fr."); a sign is '-', '+' or U+2212. White space and
// line breaks at the ends are trimmed.
struct MarkedAmount {
    QStringView sign;   // as written, or empty
    QStringView number; // the rest, trimmed; may be empty ("£")
    std::optional<CurrencyMark> mark;
};
// Nothing when the text holds anything but a number next to letters or
// symbols that are no sign or code ("45abc", "12 kg"), marks on both sides
// ("£5 GBP"), or a sign on both sides of its mark ("-£-5"). The number
// itself is not read.
std::optional<MarkedAmount> splitCurrencyMark(QStringView text);

} // namespace dulvo
