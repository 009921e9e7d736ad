/*
 * Turns an icon kind and a colour into a pixmap. The kind selects a fragment of SVG drawn on a 24
 * × 24 grid; the fragment is wrapped in an svg element, its colour placeholder is filled in, and
 * Qt's SVG renderer paints it at the wanted size and pixel ratio. On top of that sit two ways to
 * get the result: a QIcon holding two resolutions, and a cache for widgets that draw the same icon
 * on each repaint. The cache is shared by all its callers and nothing removes entries from it.
 */
#include "shared_ui/icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace talvek {

namespace {

// Body of each icon's SVG; "C" is replaced by the colour.
const char* body(IconKind kind) {
    // Coordinates are units of the 24 × 24 view box, so 12 is the middle. The placeholder has to
    // be a whole attribute value, quotes included, because that is what iconPixmap searches for.
    // With no default case a compiler can warn when a new kind has no drawing.
    switch (kind) {
        case IconKind::Minus:
            // At 15 pixels one pixel is 1.6 units, so this stroke comes out one pixel thick. The
            // round caps add 0.8 at each end. A straight line encloses nothing, so it needs no
            // fill="none".
            return R"(<path d="M5 12h14" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Maximize:
            // SVG fills shapes with black unless told otherwise, so each outlined shape has to say
            // fill="none".
            return R"(<rect x="5.5" y="5.5" width="13" height="13" rx="1" fill="none" stroke="C" stroke-width="1.5"/>)";
        case IconKind::Restore:
            // The rear window is only the part that shows: its path starts at (8, 8) on the front
            // square's top edge and ends at (16, 16) on its right edge. Nothing has to be painted
            // over, so the icon works on any background.
            return R"(<rect x="5" y="8" width="11" height="11" rx="1" fill="none" stroke="C" stroke-width="1.5"/>)"
                   R"(<path d="M8 8V5.5h10.5V16H16" fill="none" stroke="C" stroke-width="1.5"/>)";
        case IconKind::Close:
            return R"(<path d="M6 6l12 12M18 6L6 18" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Person:
            // The shoulders run from 4.8 to 19.2, evenly about the middle at 12.
            return R"(<circle cx="12" cy="8" r="3.6" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M4.8 19.5c.8-3.6 3.7-5.6 7.2-5.6s6.4 2 7.2 5.6" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Lock:
            // The shackle's arc spans 7 with radius 3.5, an exact half circle, and both legs end
            // at 10.5, the top edge of the body.
            return R"(<rect x="5" y="10.5" width="14" height="9.5" rx="2" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M8.5 10.5V8a3.5 3.5 0 0 1 7 0v2.5" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<circle cx="12" cy="15.2" r="1.3" fill="C"/>)";
        case IconKind::Eye:
            return R"(<path d="M2.5 12s3.5-6.5 9.5-6.5 9.5 6.5 9.5 6.5-3.5 6.5-9.5 6.5S2.5 12 2.5 12z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<circle cx="12" cy="12" r="3" fill="none" stroke="C" stroke-width="1.6"/>)";
        case IconKind::EyeOff:
            // The first two shapes repeat Eye exactly and the slash is added. Change both icons
            // together, or the eye shifts when one is swapped for the other.
            return R"(<path d="M2.5 12s3.5-6.5 9.5-6.5 9.5 6.5 9.5 6.5-3.5 6.5-9.5 6.5S2.5 12 2.5 12z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<circle cx="12" cy="12" r="3" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M4 4l16 16" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Message:
            // The tail is part of the outline: the bottom edge stops at 9, runs down to (5, 19)
            // and back up, so no line crosses its root.
            return R"(<path d="M4 5.5h16v10H9l-4 3.5v-3.5H4z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<path d="M8 9.5h8M8 12.5h5" stroke="C" stroke-width="1.4" stroke-linecap="round"/>)";
        case IconKind::CheckCircle:
            // Radius 9 plus half the stroke reaches 9.85 from the middle, which leaves about 2
            // units of margin. ErrorCircle uses the same ring, so the two can replace each other
            // without a jump.
            return R"(<circle cx="12" cy="12" r="9" fill="none" stroke="C" stroke-width="1.7"/>)"
                   R"(<path d="M7.8 12.3l2.8 2.8 5.6-5.8" fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"/>)";
        case IconKind::ErrorCircle:
            return R"(<circle cx="12" cy="12" r="9" fill="none" stroke="C" stroke-width="1.7"/>)"
                   R"(<path d="M12 7.2v6" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)"
                   R"(<circle cx="12" cy="16.4" r="1.1" fill="C"/>)";
        case IconKind::Pin:
            // The needle starts at 13.2, the bottom edge of the head, so the two shapes join.
            return R"(<path d="M9 3.8h6l-1 6 3.2 3.4H6.8L10 9.8z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<path d="M12 13.2v7" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::PinFilled:
            // The same shapes as Pin with the head filled. The stroke stays, since without it the
            // head would shrink by 0.8 on each side.
            return R"(<path d="M9 3.8h6l-1 6 3.2 3.4H6.8L10 9.8z" fill="C" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<path d="M12 13.2v7" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::PersonFilled:
            // Without a stroke the radius of 4 is the full size of the head; the outlined Person
            // reaches 4.4, its 3.6 plus half the stroke.
            return R"(<circle cx="12" cy="8" r="4" fill="C"/>)"
                   R"(<path d="M4.2 20c.6-4 3.9-6.4 7.8-6.4s7.2 2.4 7.8 6.4z" fill="C"/>)";
        case IconKind::Group:
            // The second person is drawn as open strokes on the right side only, so it seems to
            // stand behind the first without being covered by it.
            return R"(<circle cx="9" cy="8.5" r="3.2" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M3 19c.6-3.2 3-5 6-5s5.4 1.8 6 5" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)"
                   R"(<path d="M15.2 5.6a3 3 0 0 1 0 5.8M17.4 14.3c1.8.6 3.1 2.2 3.5 4.5" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::GroupFilled:
            // Both figures have one colour, so a gap has to separate them: at the bottom the front
            // body ends at 15.4 and the rear one starts at 17.2.
            return R"(<circle cx="9" cy="8.5" r="3.6" fill="C"/>)"
                   R"(<path d="M2.6 19.6c.5-3.6 3-5.8 6.4-5.8s5.9 2.2 6.4 5.8z" fill="C"/>)"
                   R"(<path d="M15.2 5.2a3.4 3.4 0 0 1 0 6.6z" fill="C"/>)"
                   R"(<path d="M17 13.6c2.3.5 3.9 2.5 4.3 6H17.2c-.2-2.3-.9-4.3-2.1-5.6z" fill="C"/>)";
        case IconKind::Menu:
            // The bars lie 5 units apart, with the middle one on the centre line.
            return R"(<path d="M4.5 7h15M4.5 12h15M4.5 17h15" stroke="C" stroke-width="1.7" stroke-linecap="round"/>)";
        case IconKind::Plus:
            return R"(<path d="M12 5v14M5 12h14" stroke="C" stroke-width="1.7" stroke-linecap="round"/>)";
        case IconKind::Bell:
            // The dome is a half circle, 11 wide with radius 5.5. The right flare is drawn out and
            // the closing z draws its mirror image on the left.
            return R"(<path d="M6.5 16.5V11a5.5 5.5 0 0 1 11 0v5.5l1.5 1.5H5z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<path d="M10 20.2a2.2 2.2 0 0 0 4 0" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)"
                   R"(<path d="M3.6 8.6a8 8 0 0 1 2.2-3.6M20.4 8.6a8 8 0 0 0-2.2-3.6" fill="none" stroke="C" stroke-width="1.5" stroke-linecap="round"/>)";
        case IconKind::BellOff:
            // Keeps the body and clapper of Bell, drops the two sound lines and adds the same
            // slash as EyeOff.
            return R"(<path d="M6.5 16.5V11a5.5 5.5 0 0 1 11 0v5.5l1.5 1.5H5z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<path d="M10 20.2a2.2 2.2 0 0 0 4 0" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)"
                   R"(<path d="M4 4l16 16" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::ChatUnread:
            // The outline is left open at the top right, from (13, 5) to (20, 11), to make room
            // for the dot. With caps and strokes counted, 0.8 units stay clear on either side of
            // it.
            return R"(<path d="M13 5H5.5A1.5 1.5 0 0 0 4 6.5v9A1.5 1.5 0 0 0 5.5 17H8v3l3.6-3h6.9a1.5 1.5 0 0 0 1.5-1.5V11" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round" stroke-linecap="round"/>)"
                   R"(<circle cx="18" cy="6" r="2.6" fill="none" stroke="C" stroke-width="1.6"/>)";
        case IconKind::Rename:
            // The sheet's outline is open between (13, 4) and (19, 12), where the pencil crosses
            // it.
            return R"(<path d="M13 4H6.5A1.5 1.5 0 0 0 5 5.5v13A1.5 1.5 0 0 0 6.5 20h11a1.5 1.5 0 0 0 1.5-1.5V12" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)"
                   R"(<path d="M17.6 3.6l2.8 2.8-7.6 7.6-3.4.6.6-3.4z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)";
        case IconKind::Bin:
            // The can's path is left open at the top: it begins and ends at 6.5, the height of the
            // lid's line, which closes it.
            return R"(<path d="M4.5 6.5h15M9.5 6.5V4.5h5v2" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>)"
                   R"(<path d="M6.5 6.5l.9 12.2A1.5 1.5 0 0 0 8.9 20h6.2a1.5 1.5 0 0 0 1.5-1.3l.9-12.2" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<path d="M10.2 10.5v6M13.8 10.5v6" stroke="C" stroke-width="1.5" stroke-linecap="round"/>)";
        case IconKind::PersonAdd:
            // The right shoulder stops at 14.2 instead of mirroring the left one, which keeps it
            // clear of the plus sign starting at 15.
            return R"(<circle cx="10" cy="8" r="3.6" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M3 19.5c.8-3.6 3.6-5.6 7-5.6 1.6 0 3 .4 4.2 1.2" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)"
                   R"(<path d="M18 13.5v6M15 16.5h6" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::TwoBubbles:
            // The second bubble is an open path that leaves out the stretch hidden by the first,
            // so neither has to cover the other.
            return R"(<path d="M3.5 5h10v7.5H8l-3 2.5v-2.5H3.5z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<path d="M16.5 9h4v7.5h-1.5V19l-3-2.5H11v-1.5" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round" stroke-linecap="round"/>)";
        case IconKind::Verified:
            // The tick is written as white, not as the placeholder, so it keeps that colour
            // whatever the badge is painted in. On a badge that is itself white it would not show.
            return R"(<path d="M12 2.8l2.3 1.6 2.8-.1.9 2.6 2.3 1.6-.8 2.7.8 2.7-2.3 1.6-.9 2.6-2.8-.1L12 21.2l-2.3-1.6-2.8.1-.9-2.6-2.3-1.6.8-2.7-.8-2.7 2.3-1.6.9-2.6 2.8.1z" fill="C"/>)"
                   R"(<path d="M8.4 12.2l2.5 2.5 4.8-5" fill="none" stroke="white" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)";
        case IconKind::MoreHoriz:
            // The dots sit 6.5 apart around the middle: 5.5, 12 and 18.5.
            return R"(<circle cx="5.5" cy="12" r="1.7" fill="C"/><circle cx="12" cy="12" r="1.7" fill="C"/><circle cx="18.5" cy="12" r="1.7" fill="C"/>)";
        case IconKind::Smile:
            return R"(<circle cx="12" cy="12" r="8.6" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<circle cx="9" cy="10" r="1.1" fill="C"/><circle cx="15" cy="10" r="1.1" fill="C"/>)"
                   R"(<path d="M8.3 14a4.3 4.3 0 0 0 7.4 0" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Image:
            return R"(<rect x="3.5" y="5" width="17" height="14" rx="2" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<circle cx="9" cy="10" r="1.6" fill="none" stroke="C" stroke-width="1.4"/>)"
                   R"(<path d="M4 17l5-4.5 3.5 3 3-2.5 4.5 4" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)";
        case IconKind::Video:
            return R"(<rect x="3" y="6" width="13" height="12" rx="2" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M16 10.5l5-3v9l-5-3z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)";
        case IconKind::Folder:
            return R"(<path d="M3.5 7V5.8A1.3 1.3 0 0 1 4.8 4.5h4.4l2 2.2h8A1.3 1.3 0 0 1 20.5 8v9.7a1.3 1.3 0 0 1-1.3 1.3H4.8a1.3 1.3 0 0 1-1.3-1.3z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)";
        case IconKind::ArrowUp:
            return R"(<path d="M12 19V5M6 11l6-6 6 6" fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)";
        case IconKind::Play:
            // The triangle reaches from 8.5 to 18.5, to the right of the middle, but its centre of
            // mass lies at about 11.8, so it looks centred in a round button.
            return R"(<path d="M8.5 5.5v13l10-6.5z" fill="C"/>)";
        case IconKind::BrokenImage:
            // Two separate closed pieces, each with a zigzag edge in steps of 3; the space between
            // them stays transparent and reads as the tear.
            return R"(<path d="M20.5 11V6.5a1.5 1.5 0 0 0-1.5-1.5H5a1.5 1.5 0 0 0-1.5 1.5V13l3-3 3 3 3-3 3 3z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<path d="M3.5 16.5v1A1.5 1.5 0 0 0 5 19h14a1.5 1.5 0 0 0 1.5-1.5V15l-3 3-3-3-3 3-3-3z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)";
        case IconKind::Copy:
            // As in Restore, the rear sheet is only the visible part, from (16, 8) to (8, 16) on
            // the edges of the front one.
            return R"(<rect x="8" y="8" width="11.5" height="11.5" rx="1.8" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M16 8V6a1.5 1.5 0 0 0-1.5-1.5H6A1.5 1.5 0 0 0 4.5 6v8.5A1.5 1.5 0 0 0 6 16h2" fill="none" stroke="C" stroke-width="1.6"/>)";
        case IconKind::Quote:
            return R"(<path d="M5 17c2.6-.8 4-2.6 4-5.5V7H4.5v5H8M14.5 17c2.6-.8 4-2.6 4-5.5V7H14v5h3.5" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round" stroke-linecap="round"/>)";
        case IconKind::Undo:
            // The arrowhead's tip and the start of the shaft share the point (4.5, 11.5), so the
            // two paths join.
            return R"(<path d="M9 7L4.5 11.5 9 16" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>)"
                   R"(<path d="M4.5 11.5h10a5 5 0 0 1 0 10H12" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Search:
            // On the diagonal the lens ends at about 14.7 (10.5 plus 6 × 0.707), so a handle
            // starting at 15 touches its stroke without entering the glass.
            return R"(<circle cx="10.5" cy="10.5" r="6" fill="none" stroke="C" stroke-width="1.7"/>)"
                   R"(<path d="M15 15l5 5" stroke="C" stroke-width="1.7" stroke-linecap="round"/>)";
        case IconKind::Forward:
            // The reply arrow, mirrored: it points away.
            return R"(<path d="M15 7l4.5 4.5L15 16" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>)"
                   R"(<path d="M19.5 11.5h-9a5 5 0 0 0-5 5V19" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::MultiSelect:
            // Each line is level with the middle of its box: 4.5 + 3 is 7.5, and 13.5 + 3 is 16.5.
            return R"(<rect x="3.5" y="4.5" width="6" height="6" rx="1.4" fill="none" stroke="C" stroke-width="1.5"/>)"
                   R"(<path d="M4.9 7.6l1.4 1.4 2.4-2.6" fill="none" stroke="C" stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round"/>)"
                   R"(<rect x="3.5" y="13.5" width="6" height="6" rx="1.4" fill="none" stroke="C" stroke-width="1.5"/>)"
                   R"(<path d="M12.5 7.5h8M12.5 16.5h8" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Download:
            return R"(<path d="M12 4.5v10M7.5 10.5l4.5 4.5 4.5-4.5" fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"/>)"
                   R"(<path d="M5 16.5v1.5A1.5 1.5 0 0 0 6.5 19.5h11a1.5 1.5 0 0 0 1.5-1.5v-1.5" fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round"/>)";
        case IconKind::AccountCircle:
            // The shoulders end about 8.4 from the middle, where the ring's stroke begins at 8.2,
            // so they run into the ring and do not stick out.
            return R"(<circle cx="12" cy="12" r="9" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<circle cx="12" cy="10" r="3" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M6.6 18.4c1.2-2.2 3.1-3.3 5.4-3.3s4.2 1.1 5.4 3.3" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::Keyboard:
            // The keys are dashes one unit or less long, which the round caps widen into dots.
            return R"(<rect x="2.8" y="6" width="18.4" height="12" rx="2" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M6.5 9.8h1M10 9.8h1M13.5 9.8h1M17 9.8h.5M6.5 12.6h1M10 12.6h1M13.5 12.6h1M17 12.6h.5M8.5 15.2h7" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
        case IconKind::ShieldCheck:
            return R"(<path d="M12 3.2l7 2.8v5.3c0 4.4-2.9 7.9-7 9.5-4.1-1.6-7-5.1-7-9.5V6z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)"
                   R"(<path d="M8.8 12.2l2.3 2.3 4.2-4.4" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>)";
        case IconKind::Gear:
            return R"(<circle cx="12" cy="12" r="3" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M10.3 3.5h3.4l.5 2.4 1.6.9 2.3-.8 1.7 2.9-1.8 1.6v1.9l1.8 1.6-1.7 2.9-2.3-.8-1.6.9-.5 2.4h-3.4l-.5-2.4-1.6-.9-2.3.8-1.7-2.9 1.8-1.6v-1.9L4.2 8.9l1.7-2.9 2.3.8 1.6-.9z" fill="none" stroke="C" stroke-width="1.5" stroke-linejoin="round"/>)";
        case IconKind::Refresh:
            // The second arc and arrowhead are the first ones turned by half a turn: each point
            // (x, y) pairs with (24 - x, 24 - y), as (19, 12) does with (5, 12).
            return R"(<path d="M19 12a7 7 0 0 1-12.2 4.7M5 12a7 7 0 0 1 12.2-4.7" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)"
                   R"(<path d="M17.6 3.8v3.8h-3.8M6.4 20.2v-3.8h3.8" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>)";
        case IconKind::Info:
            return R"(<circle cx="12" cy="12" r="9" fill="none" stroke="C" stroke-width="1.6"/>)"
                   R"(<path d="M12 10.8v5.6" stroke="C" stroke-width="1.7" stroke-linecap="round"/>)"
                   R"(<circle cx="12" cy="7.8" r="1.1" fill="C"/>)";
        case IconKind::ChevronDown:
            return R"(<path d="M6 9.5l6 6 6-6" fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"/>)";
        // ChevronDown with x and y swapped, so both have the same size and weight.
        case IconKind::ChevronRight:
            return R"(<path d="M9.5 6l6 6-6 6" fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"/>)";
    }
    // Reached only by a value outside the cases above; the pixmap then stays transparent.
    return "";
}

}  // namespace

QPixmap iconPixmap(IconKind kind, int size, const QColor& color, qreal dpr) {
    QByteArray svg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)") +
                     body(kind) + "</svg>";
    // The quotes are part of the search, so a letter inside path data is left alone.
    // QColor(0x5B6577) is written as "#5b6577"; this form has no alpha, so the icon is drawn
    // opaque.
    svg.replace("\"C\"", "\"" + color.name(QColor::HexRgb).toLatin1() + "\"");
    QSvgRenderer renderer(svg);
    // The pixmap is sized in device pixels, rounded to whole ones: 15 at a ratio of 2 gives 30,
    // and at 1.5 it gives 23.
    QPixmap pm(QSize(size, size) * dpr);
    // A new pixmap holds undefined pixels, so it has to be cleared before the icon is drawn over
    // it.
    pm.fill(Qt::transparent);
    // Set before the painter opens, so that painting uses logical units and the target rectangle
    // below stays size × size at any ratio.
    pm.setDevicePixelRatio(dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    return pm;
}

QIcon makeIcon(IconKind kind, int size, const QColor& color) {
    QIcon icon;
    // One pixmap for normal screens and one with twice the pixels; QIcon picks by the screen's
    // ratio and scales for those in between.
    icon.addPixmap(iconPixmap(kind, size, color, 1.0));
    icon.addPixmap(iconPixmap(kind, size, color, 2.0));
    return icon;
}

namespace ui {

QPixmap cachedIcon(IconKind kind, int size, const QColor& color, qreal dpr) {
    // Lives until the program ends and grows with each new combination of values. It has no lock,
    // and pixmaps belong to the GUI thread, so call this from there only.
    static QHash<QString, QPixmap> cache;
    // Everything that changes the pixels is in the key, so a new colour or a move to a screen with
    // another ratio makes a new entry. The slashes keep 1 and 12 apart from 11 and 2.
    const QString key =
        QStringLiteral("%1/%2/%3/%4").arg(int(kind)).arg(size).arg(color.rgba()).arg(dpr);
    auto it = cache.constFind(key);
    // QPixmap shares its data, so returning a copy is cheap, and a caller who paints on it gets
    // its own pixels without changing the cached ones.
    if (it != cache.constEnd()) return *it;
    QPixmap pm = iconPixmap(kind, size, color, dpr);
    cache.insert(key, pm);
    return pm;
}

}  // namespace ui

}  // namespace talvek
