/*
 * Sets up three readout labels in the status bar. Each label is updated only when its text differs
 * from the last one shown. That last text is kept as a std::string, so the check needs no QString
 * conversion.
 */
#include "app/qt/status_line.h"

#include <QLabel>

StatusLine::StatusLine(QWidget* parent)
    : QStatusBar(parent),
      pointer_(new QLabel(this)),
      series_(new QLabel(this)),
      instrument_(new QLabel(this)) {
  setObjectName(QStringLiteral("StatusLine"));
  pointer_->setObjectName(QStringLiteral("PointerReadout"));
  series_->setObjectName(QStringLiteral("SeriesReadout"));
  instrument_->setObjectName(QStringLiteral("InstrumentReadout"));
  // A readout that changes length must not make the window change size.
  pointer_->setMinimumWidth(1);
  series_->setMinimumWidth(1);
  // A stretch of 1 gives the pointer readout the spare width on the left, while permanent widgets
  // sit at the right.
  addWidget(pointer_, 1);
  addPermanentWidget(series_);
  addPermanentWidget(instrument_);
}

void StatusLine::display(const std::string& pointer, const std::string& series,
                         const std::string& instrument) {
  // The cache starts empty, like the label, so an empty first text causes no setText.
  if (pointer != shownPointer_) {
    shownPointer_ = pointer;
    pointer_->setText(QString::fromStdString(pointer));
  }
  if (series != shownSeries_) {
    shownSeries_ = series;
    series_->setText(QString::fromStdString(series));
  }
  if (instrument != shownInstrument_) {
    shownInstrument_ = instrument;
    instrument_->setText(QString::fromStdString(instrument));
  }
}

QString StatusLine::pointerText() const { return pointer_->text(); }

QString StatusLine::seriesText() const { return series_->text(); }

QString StatusLine::instrumentText() const { return instrument_->text(); }
