// The main window's controls as the tests reach them: by their object names, the names of the
// form design, as a user-interface test tool would. A name that is not unique in the window is
// looked up below its parent ("PnlEasy/Memo1"; the result window has a Memo1 of its own).
#pragma once

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "gui/ABOUT.h"
#include "gui/Unit1.h"
#include "gui/Unit2.h"

namespace quadrel::test {

// The one object of type T at `path` (object names separated by '/', each at any depth below
// the one before). Fails the test and returns nullptr when there is none or more than one.
template <typename T>
T* FindControl(const QObject& root, const QString& path) {
  const QObject* parent = &root;
  const QStringList names = path.split('/');
  for (int i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    const QList<QObject*> found =
        last ? QList<QObject*>() : parent->findChildren<QObject*>(names[i]);
    if (last) {
      const QList<T*> controls = parent->findChildren<T*>(names[i]);
      if (controls.size() != 1) {
        ADD_FAILURE() << controls.size() << " controls named " << path.toStdString();
        return nullptr;
      }
      return controls.front();
    }
    if (found.size() != 1) {
      ADD_FAILURE() << found.size() << " objects named " << names[i].toStdString();
      return nullptr;
    }
    parent = found.front();
  }
  return nullptr;
}

// One accessor per control the tests use, named as the control.
#define QUADREL_CONTROL(Type, Name, Path)                 \
  inline Type* Name(const gui::TForm1& form) {            \
    return FindControl<Type>(form, QStringLiteral(Path)); \
  }
QUADREL_CONTROL(QFrame, PnlEasy, "PnlEasy")
QUADREL_CONTROL(QPlainTextEdit, Memo1, "PnlEasy/Memo1")
QUADREL_CONTROL(QFrame, PnlPro, "PnlPro")
QUADREL_CONTROL(QComboBox, ComboBox1, "ComboBox1")
QUADREL_CONTROL(QTreeWidget, ListView1, "ListView1")
QUADREL_CONTROL(QProgressBar, ProgressBar1, "ProgressBar1")
QUADREL_CONTROL(QAction, E1, "E1")
QUADREL_CONTROL(QAction, N1, "N1")
QUADREL_CONTROL(QAction, S1, "S1")
QUADREL_CONTROL(QAction, M1, "M1")
QUADREL_CONTROL(QAction, keepupdate, "keepupdate")
QUADREL_CONTROL(QAction, AreaSearch, "AreaSearch")
QUADREL_CONTROL(QAction, V1, "V1")
QUADREL_CONTROL(QAction, N2, "N2")
QUADREL_CONTROL(QAction, SysTopLeft, "SysTopLeft")
QUADREL_CONTROL(gui::TAboutBox, AboutBox, "AboutBox")
QUADREL_CONTROL(gui::TForm2, Form2, "Form2")
#undef QUADREL_CONTROL

}  // namespace quadrel::test
