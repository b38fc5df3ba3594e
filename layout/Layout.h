// Where every control of the pupil's windows stands and how it is lettered: positions and sizes in
// pixels of a window's client area, font heights in pixels. The windows are laid out by hand from
// this table (no layouts), so that a control keeps its place on any screen size; the teacher's
// check measures texts and pictures against the same sizes.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRgb>

#include <array>

namespace layout {

// The main window, Form1.
inline constexpr QRgb kAqua = 0xff00ffff;
inline constexpr QRgb kRed = 0xffff0000;
inline constexpr QRgb kMaroon = 0xff800000;

inline constexpr int kWindowFont = 11;  // what a control without a font of its own uses

inline constexpr QPoint kLabel3{192, 16};  // "Выбор задания"
inline constexpr int kLabel3Font = 13;
inline constexpr QRect kButton1{184, 40, 17, 17};  // "..."
inline constexpr QPoint kLabel2{209, 42};          // the chosen task file
inline constexpr QRect kMemo1{15, 56, 780, 105};   // the question
inline constexpr int kMemo1Font = 19;
inline constexpr QPoint kLabel4{152, 160};          // heading over the answers
inline constexpr QPoint kLabel5{416, 162};          // caption of the picture or of the error list
inline constexpr int kHeadingFont = 16;             // bold
inline constexpr QRect kButton2{688, 165, 75, 21};  // "Сохранить"
inline constexpr std::array<QRect, 4> kSpeedButtons{{
    {8, 190, 401, 28},
    {8, 255, 401, 28},
    {8, 318, 401, 28},
    {8, 383, 401, 28},
}};
inline constexpr int kAnswerFont = 16;  // bold, maroon
inline constexpr QRect kImage2{416, 191, 353, 218};
inline constexpr QRect kMemo2{416, 192, 353, 217};  // the error list, over the picture
inline constexpr QPoint kLabel6{112, 469};          // statistics line
inline constexpr QPoint kLabel1{112, 512};          // result line
inline constexpr int kResultFont = 16;
inline constexpr int kResultCentre = 400;  // x on which the result and statistics lines centre

// The student data dialog, Form2.
inline constexpr QRect kForm2Frame{274, 119, 356, 103};  // outer size, title bar included
inline constexpr QRect kForm2Label1{16, 11, 94, 13};     // "Введите ваше имя"
inline constexpr QRect kForm2Label2{192, 11, 31, 13};    // "Класс"
inline constexpr QRect kEdit1{16, 27, 145, 21};
inline constexpr QRect kComboBox1{187, 27, 49, 21};
inline constexpr QRect kForm2Button1{255, 27, 75, 23};  // "Далее>>"

}  // namespace layout
