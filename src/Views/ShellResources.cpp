#include "Views/ShellResources.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The generated initialiser lives in the static library; calling it keeps the
// linker from dropping it.
static void initShellResourcesOnce()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(shell);
        return true;
    }();
    (void)done;
}

namespace dulvo {

void ensureShellResources() { initShellResourcesOnce(); }

QIcon appIcon()
{
    ensureShellResources();
    QSvgRenderer renderer(appIconPath());
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace dulvo
