#pragma once

// Links for a garage's phone number, e-mail address and website, built from
// the texts the user typed into the garages book. What comes out is safe to
// hand to the desktop: a web link is only ever http or https, and a mail
// address is percent-encoded so it cannot smuggle in headers, more
// recipients or attachments.

#include <QString>
#include <QUrl>

#include <optional>

namespace dulvo {

namespace ContactLinks {

// Whether a contact button shows for a field: something is left after
// trimming spaces and tabs (a lone line break counts as something).
bool hasContent(const QString &field);

// "tel:" followed by the text's '+' signs and digits, in their order;
// everything else is dropped. A text without any gives "tel:".
std::optional<QUrl> tel(const QString &phone);

// "mailto:" followed by the trimmed address, percent-encoded except for
// unreserved characters and '@'. Nothing for a blank text.
std::optional<QUrl> mail(const QString &email);

// The trimmed text when it is an http or https address (scheme in any
// letter case); "https://" in front of a text without a scheme. Nothing
// for a blank text, any other scheme, or an address without a host.
std::optional<QUrl> web(const QString &website);

} // namespace ContactLinks

} // namespace dulvo
