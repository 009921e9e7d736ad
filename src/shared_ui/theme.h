#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace talvek {

// The application's colours and type.
namespace theme {
inline const QColor kSeed{0x0E, 0x83, 0x77};  // brand teal
inline const QColor kLightTeal{0x80, 0xE8, 0xDC};
// Panes, cards and tiles; quieter texts (hints and placeholders, list times
// and previews); the muted mark; the empty list's mascot; input fields.
inline const QColor kSurface{0xFF, 0xFF, 0xFF};
inline const QColor kTextHint{0x9A, 0xA1, 0xAC};
inline const QColor kTextTertiary{0x8A, 0x93, 0xA0};
inline const QColor kMutedMark{0xB8, 0xBF, 0xC8};
inline const QColor kMascotGrey{0xE0, 0xE0, 0xE0};
inline const QColor kFieldBackground{0xF0, 0xF2, 0xF5};
inline const QColor kFieldHover{0xE8, 0xEB, 0xEF};
inline const QColor kFieldBorder{0xDA, 0xDD, 0xE2};
inline const QColor kPageBackground{0xF4, 0xF5, 0xF7};
inline const QColor kText{0x1F, 0x27, 0x33};
inline const QColor kTextSecondary{0x5B, 0x65, 0x77};
inline const QColor kError{0xE5, 0x39, 0x35};
inline const QColor kToastText{0x33, 0x33, 0x33};
// Icon buttons: the grey tile under the mouse, the caption buttons' tint and
// the close button's red.
inline const QColor kHoverTint{0xF0, 0xF2, 0xF5};
// The chosen row of a list (a friend, the new-friends entry).
inline const QColor kSelectedFill{0xEA, 0xFB, 0xF8};
inline const QColor kCaptionHover{0, 0, 0, 14};
inline const QColor kCloseHover{0xE8, 0x11, 0x23};
// White text and icons on colour: avatars, badges, the marks on media tiles,
// the close button under the mouse, the dialogs' coloured buttons.
inline const QColor kOnColour{0xFF, 0xFF, 0xFF};
// Hairlines: under the chat header, the rail's divider, above the input bar.
inline const QColor kDivider{0xEE, 0xF0, 0xF2};
inline const QColor kRailDivider{0xDA, 0xDD, 0xE2};
inline const QColor kHairline{0xEC, 0xEE, 0xF1};
// The barrier under dialogs and toasts; the shadows of cards and popups.
inline const QColor kScrim{0, 0, 0, 0x42};
inline const QColor kDialogShadow{0, 0, 0, 60};
inline const QColor kToastShadow{0, 0, 0, 0x42};
inline const QColor kPopupShadow{0, 0, 0, 50};

// The login screen: its background, the fields' border, the grey of the
// fields' icons and of its quiet links.
inline const QColor kLoginBackground{0xF5, 0xF6, 0xF8};
inline const QColor kLoginFieldBorder{0xDD, 0xE1, 0xE6};
inline const QColor kIconGrey{0x8A, 0x93, 0x9F};
// A disabled light-teal button is half transparent.
inline const QColor kLightTealDisabled{0x80, 0xE8, 0xDC, 128};

// A main action's button (登录, 发送): the accent with white writing while
// it has what it needs to act, pale with faint accent writing while not.
inline const QColor kActionReady = kSeed;
inline const QColor kOnActionReady = kOnColour;
inline const QColor kActionPale{0xD7, 0xF3, 0xEE};
inline const QColor kOnActionPale{0x0E, 0x83, 0x77, 0x99};

// The chat: the quoted-message bar, the tool row's icons, and the media
// tiles (a picture still loading, a video, the remove mark).
inline const QColor kQuoteBarBackground{0xF8, 0xF9, 0xFA};
inline const QColor kToolIcon{0x7A, 0x84, 0x93};
inline const QColor kTilePlaceholder{0xEC, 0xEE, 0xF1};
inline const QColor kVideoTile{0x2B, 0x30, 0x38};
inline const QColor kTileMark{0, 0, 0, 150};
inline const QColor kTileMarkFocused{0, 0, 0, 220};

// Avatars: the initials' squares (a name always gets the same one), the
// empty name's grey, behind a group's collage.
inline const QColor kAvatarPalette[] = {QColor(0x6FBF9A), QColor(0x6FA8DC), QColor(0xD6A76F),
                                        QColor(0xA98FD6), QColor(0xD68F9A), QColor(0x6FC2C2),
                                        QColor(0xCB8FBE)};
inline const QColor kAvatarGrey{0xC3, 0xCC, 0xD6};
inline const QColor kAvatarCollage{0xCE, 0xD3, 0xD9};

// A colour as a style sheet writes it ("#rrggbb", or rgba() when see-through).
QString css(const QColor& colour);

// Chat rows: own and others' bubbles, the faint shadow under a text bubble,
// the quote box's wash on each, the tile behind a loading picture, the video
// card with its play disc, the scrim over a picture being sent, what is
// written on those dark surfaces.
inline const QColor kOwnBubble{0xD7, 0xF3, 0xEE};
inline const QColor kOtherBubble{0xF1, 0xF3, 0xF6};
inline const QColor kBubbleShadow{0, 0, 0, 10};
inline const QColor kQuoteOnOwn{0xFF, 0xFF, 0xFF, 15};
inline const QColor kQuoteOnOther{0, 0, 0, 15};
inline const QColor kPictureLoading = kTilePlaceholder;
inline const QColor kVideoCard = kVideoTile;
inline const QColor kPlayDisc{0, 0, 0, 90};
inline const QColor kUploadScrim{0, 0, 0, 107};
inline const QColor kOnDark = kOnColour;

// "HarmonyOS Sans SC" and its fallbacks, then the fonts that carry Chinese
// and colour emoji on Linux.
QStringList fontFamilies();
// A font of the theme's families at `pointSize` (or pixel size if negative).
QFont font(qreal pointSize, int weight = QFont::Normal);
}  // namespace theme

// Registers the compiled-in pictures and the keyboard behaviour every view
// shares. Call once before any view is built.
void initAssets();

// Applies the theme (font families, palette, no focus rectangles, white
// menus and dialogs) to the whole application.
void applyTheme(QApplication& app);

// Paints `pane` as one of the home shell's white cards with rounded corners
// (call from its paint event).
void paintPaneCard(QWidget* pane);

// A one-pixel horizontal rule in `colour` (the divider colour unless told).
QWidget* makeRule(QWidget* parent, const QColor& colour = theme::kDivider);

}  // namespace talvek
