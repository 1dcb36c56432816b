#pragma once
// The add dialog: recordings chosen with Browse or dropped on it become jobs
// of its own list, each with its destination, sound and output-size options
// (shown for the row that is current). On OK the main window takes the jobs
// over in their order.
#include <QDialog>
#include <string>
#include <vector>

#include "converter/config/Settings.h"
#include "converter/engine/ConversionJob.h"
#include "converter/ui/Boxes.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace trelvix::ui {

class ResolutionChooser;

// The file-dialog patterns of "User-defined Filters": "," and ";" end an
// extension, "*" and "." are dropped, each extension becomes "*." and at
// most its first 9 characters; empty extensions are left out.
QStringList FilterPatterns(const std::string& extensions);

class AddDialog : public QDialog {
 public:
  AddDialog(const Settings& settings, BoxPresenter presenter, QWidget* parent = nullptr);

  // What Browse and a drop do: each recognised file becomes a job and a row,
  // each other one gets a notice.
  void AddFiles(const QStringList& paths);
  // The jobs, in order; the dialog's list is empty afterwards.
  std::vector<ConversionJob> TakeJobs();
  const std::vector<ConversionJob>& Jobs() const { return jobs_; }
  QTableWidget* Table() const { return table_; }

  void accept() override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void OnBrowse();
  void OnDelete();
  void OnBrowseDestination();
  void CurrentRowChanged(int row);
  void StoreOptions();
  void ShowOptions();

  const Settings& settings_;
  BoxPresenter presenter_;
  std::vector<ConversionJob> jobs_;
  int current_ = -1;  // the row whose options the controls show

  QTableWidget* table_ = nullptr;
  QLineEdit* destination_ = nullptr;
  QPushButton* browseDestination_ = nullptr;
  QCheckBox* audio_ = nullptr;
  ResolutionChooser* resolution_ = nullptr;
};

}  // namespace trelvix::ui
