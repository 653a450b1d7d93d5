/*
 * Plain value structs that carry the finished look of each component from buildComponents to the
 * code that draws it. Most are filled by brace lists in declaration order, so inserting or
 * reordering members here means changing those lists as well. Colours have no usable default,
 * while sizes and flags start from the values given here.
 */
#pragma once

#include "theme/material/text_theme.h"

#include <QColor>
#include <QMarginsF>
#include <QSizeF>

namespace kuvra {

struct Outline {
    QColor color;
    // May be fractional: focused fields and the check box edge use 1.5.
    double width = 1;

    bool operator==(const Outline &other) const = default;
};

// The look of the stock components, resolved to colours and sizes. The style sheet, the
// application style and the painted controls all read it, so a value is written once.
struct ComponentStyles {
    struct AppBar {
        QColor background, foreground;
        double elevation = 0;
        bool centerTitle = false;
        TextStyle title;
    } appBar;
    struct Card {
        QColor color;
        double elevation = 0;
        Outline outline;
        double radius = 0;
    } card;
    struct FilledButton {
        // The disabled pair follows the normal pair, in the order buildComponents lists them.
        QColor background, foreground, disabledBackground, disabledForeground;
        double radius = 0;
        TextStyle label;
    } filledButton;
    struct OutlinedButton {
        QColor foreground;
        Outline outline;
        QSizeF minimumSize;
        // The style sheet pads filled buttons with this too. For outlined ones it subtracts the
        // outline width, 12 - 1 = 11 px at the top, so both kinds come out equally tall.
        QMarginsF padding;
        double radius = 0;
        TextStyle label;
    } outlinedButton;
    struct TextButton {
        QColor foreground;
        TextStyle label;
    } textButton;
    struct Field {
        QColor fill;
        // Measured from the outer edge: the style sheet takes off its 1 px border, leaving 13 px
        // at the top and 15 px at the left for the 14 and 16 set by the theme.
        QMarginsF contentPadding;
        bool dense = false;
        double radius = 0;
        TextStyle label, hint;
        QColor prefixIcon;
        // One outline for each combination of focus and error. Multi-line fields in the style
        // sheet take just the colours of normal and focused and keep a 1 px border, so a width
        // changed here does not reach them.
        Outline normal, focused, error, focusedError;
    } field;
    struct Chip {
        QColor background;
        TextStyle label;
    } chip;
    struct Dialog {
        QColor background;
        double radius = 0;
        TextStyle title, content;
    } dialog;
    struct PopupMenu {
        QColor color;
        double radius = 0;
        TextStyle text;
    } popupMenu;
    struct BottomSheet {
        QColor background;
        double topRadius = 0;
        bool showDragHandle = true;
    } bottomSheet;
    struct Drawer {
        QColor background;
        double elevation = 0;
        double radius = 0;
    } drawer;
    struct SnackBar {
        QColor background;
        TextStyle content;
        double radius = 0;
        bool floating = true;
    } snackBar;
    struct Divider {
        QColor color;
        double thickness = 1, space = 1;
    } divider;
    struct ListTile {
        double radius = 0;
        QColor icon, text;
    } listTile;
    struct Switch {
        // Six colours of one type in on/off pairs: thumb, track, track outline. A brace list in
        // another order compiles and paints the wrong part.
        QColor thumbOn, thumbOff, trackOn, trackOff, trackOutlineOn, trackOutlineOff;
    } switchStyle;
    struct Checkbox {
        // fillUnchecked is set to transparent by the theme, so an empty box shows what lies behind
        // it and is marked out by edge alone.
        QColor fillChecked, fillUnchecked, check;
        double radius = 0;
        Outline edge;
    } checkbox;
    struct Radio {
        QColor selected, unselected;
    } radio;
    struct Progress {
        QColor indicator, track;
    } progress;
    struct TabBar {
        QColor indicator, selectedLabel, unselectedLabel, divider;
    } tabBar;
    struct NavigationBar {
        double height = 0;
        QColor background, indicator, selected, unselected;
        double elevation = 0;
        TextStyle label;
    } navigationBar;
    struct FloatingActionButton {
        QColor background, foreground;
        double elevation = 0;
    } floatingActionButton;
    QColor icon;
};

} // namespace kuvra
