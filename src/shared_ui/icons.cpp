#include "shared_ui/icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace talvek {

namespace {

// Body of each icon's SVG; "C" is replaced by the colour.
const char* body(IconKind kind) {
    switch (kind) {
        case IconKind::Minus:
            return R"(<path d="M5 12h14" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Maximize:
            return R"(<rect x="5.5" y="5.5" width="13" height="13" rx="1" fill="none" stroke="C" stroke-width="1.5"/>)";
        case IconKind::Restore:
            return R"(<rect x="5" y="8" width="11" height="11" rx="1" fill="none" stroke="C" stroke-width="1.5"/>)"
                   R"(<path d="M8 8V5.5h10.5V16H16" fill="none" stroke="C" stroke-width="1.5"/>)";
        case IconKind::Close:
            return R"(<path d="M6 6l12 12M18 6L6 18" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Person:
            return R"(<circle cx="12" cy="8" r="3.6" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M4.8 19.5c.8-3.6 3.7-5.6 7.2-5.6s6.4 2 7.2 5.6" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Lock:
            return R"(<rect x="5" y="10.5" width="14" height="9.5" rx="2" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M8.5 10.5V8a3.5 3.5 0 0 1 7 0v2.5" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<circle cx="12" cy="15.2" r="1.3" fill="C"/>)";
        case IconKind::Eye:
            return R"(<path d="M2.5 12s3.5-6.5 9.5-6.5 9.5 6.5 9.5 6.5-3.5 6.5-9.5 6.5S2.5 12 2.5 12z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<circle cx="12" cy="12" r="3" fill="none" stroke="C" stroke-width="1.6"/>)";
        case IconKind::EyeOff:
            return R"(<path d="M2.5 12s3.5-6.5 9.5-6.5 9.5 6.5 9.5 6.5-3.5 6.5-9.5 6.5S2.5 12 2.5 12z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<circle cx="12" cy="12" r="3" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M4 4l16 16" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Message:
            return R"(<path d="M4 5.5h16v10H9l-4 3.5v-3.5H4z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<path d="M8 9.5h8M8 12.5h5" stroke="C" stroke-width="1.4" stroke-linecap="round"/>)";
        case IconKind::CheckCircle:
            return R"(<circle cx="12" cy="12" r="9" fill="none" stroke="C" stroke-width="1.7"/>)"
                   R"(<path d="M7.8 12.3l2.8 2.8 5.6-5.8" fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"/>)";
        case IconKind::ErrorCircle:
            return R"(<circle cx="12" cy="12" r="9" fill="none" stroke="C" stroke-width="1.7"/>)"
                   R"(<path d="M12 7.2v6" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)"
                   R"(<circle cx="12" cy="16.4" r="1.1" fill="C"/>)";
    }
    return "";
}

}  // namespace

QPixmap iconPixmap(IconKind kind, int size, const QColor& color, qreal dpr) {
    QByteArray svg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)") +
                     body(kind) + "</svg>";
    svg.replace("\"C\"", "\"" + color.name(QColor::HexRgb).toLatin1() + "\"");
    QSvgRenderer renderer(svg);
    QPixmap pm(QSize(size, size) * dpr);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    return pm;
}

QIcon makeIcon(IconKind kind, int size, const QColor& color) {
    QIcon icon;
    icon.addPixmap(iconPixmap(kind, size, color, 1.0));
    icon.addPixmap(iconPixmap(kind, size, color, 2.0));
    return icon;
}

}  // namespace talvek
