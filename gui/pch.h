// The Qt headers most of the GUI's sources use; not the umbrella <QtWidgets>.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QString>
#include <QWidget>
