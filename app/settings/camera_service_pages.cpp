/*
 * Builds three read-edit-save forms: mail, FTP and DDNS. Each constructor reads its record, binds
 * rows to the record's fields and registers one write of the whole record. The mail page keeps a
 * login switch outside the record. The switch starts from whether the record holds a user, and
 * `BeforeWrites` blanks the login when the switch is off. The FTP page also takes the upload mode
 * through `ReturnOptionWith`, and the DDNS page exposes how a service value is labelled.
 */
#include "app/settings/camera_service_pages.h"

#include <cstring>

#include "app/settings/form_text.h"
#include "app/settings/option_tables.h"
#include "app/settings/settings_cells.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_commands.h"

namespace qvt {

using ui::KeyboardType;
using ui::Localized;

// ---------------------------------------------------------------- mail

QVTMailSetUpController::QVTMailSetUpController(const AppServices& services, int32_t MailRow)
    : QVTSettingsForm(services, MailRow, Options::Titled("loc_EmailSetup").Saving().TitleSize(150)) {
  tag_STRU_MAIL_PARAMS& m = MailParam_;
  // Once the record has arrived, the login switch starts on only if the camera holds a non-empty
  // user name.
  Read(CGI_GET_PARAMS_MAIL, m, [this] { isAuth_ = MailParam_.user[0] != '\0'; });
  const char* field = QVTMailFieldCell::kNibName;
  const auto login = [this] { return isAuth_; };

  FormSection& sender = Section("loc_Sender");
  sender.Text("loc_Sender", m.sender).Cell(field).Tag(1);
  // A server picked from the list fills both the host and the port from its table row. A value
  // with no row leaves both as they are.
  sender.Text("loc_SMTPServer", m.svr).Cell(field).Tag(2).Opens("smtp_server", [&m](int32_t v) {
    const OptionItem* row = FindOption(SmtpServerOptionTable, v);
    if (!row) return;
    StoreText(row->text, m.svr);
    m.port = row->aux1;
  });
  sender.Number("loc_SMTPPort", m.port).Cell(field).Tag(3);
  // This switch is bound to `isAuth_`, not to a field of the record, so it only affects the record
  // through `BeforeWrites` and the rows' visibility.
  sender.Switch("loc_Verification", login, [this](bool on) { isAuth_ = on; }).Tag(kSwitchTag);
  sender.Choice("SSL", "ssl", m.ssl);
  sender.Text("loc_SMTPUser", m.user)
      .Whole("loc_UserNameTooLong")
      .Cell(field)
      .Tag(4)
      .Keyboard(KeyboardType::kNumbersAndPunctuation)
      .VisibleIf(login);
  sender.Text("loc_SMTPPassWord", m.pwd).Cell(field).Tag(5).Secure().VisibleIf(login);

  FormSection& to = Section("loc_Addressee");
  // Each of the four recipient buffers gets `receiver1`'s size as its limit.
  char* receivers[] = {m.receiver1, m.receiver2, m.receiver3, m.receiver4};
  for (int i = 0; i < 4; ++i) {
    to.Text("loc_Addressee", receivers[i], sizeof(m.receiver1))
        .Cell(field)
        .Tag(i + 6)
        .Keyboard(KeyboardType::kNumbersAndPunctuation)
        .Title([i] { return Localized("loc_Addressee") + std::to_string(i + 1); });
  }
  Write(CGI_SET_MAIL, m);
}

bool QVTMailSetUpController::BeforeWrites() {
  // The switch decides whether the server gets a login: off sends none.
  if (!isAuth_) {
    // Both fields are zeroed in full before the write, so no old login reaches the camera.
    std::memset(MailParam_.user, 0, sizeof(MailParam_.user));
    std::memset(MailParam_.pwd, 0, sizeof(MailParam_.pwd));
  }
  return true;
}

// ---------------------------------------------------------------- FTP

QVTFTPSetUpController::QVTFTPSetUpController(const AppServices& services, int32_t FTPRow)
    : QVTSettingsForm(services, FTPRow, Options::Titled("loc_FTPSetup").Saving()) {
  tag_STRU_FTP_PARAMS& f = ftpParam_;
  Read(CGI_GET_PARAMS_FTP, f);
  const char* cell = QVTUserNameSetUpCell::kNibName;
  const KeyboardType keys = KeyboardType::kNumbersAndPunctuation;
  FormSection& rows = Section();
  rows.Text("loc_FTPServer", f.svr_ftp).Cell(cell).Keyboard(keys);
  rows.Number("loc_Port", f.port).Cell(cell);
  rows.Text("loc_UserName", f.user).Whole("loc_UserNameTooLong").Cell(cell).Keyboard(keys);
  rows.Text("loc_PassWord", f.pwd).Cell(cell).Keyboard(keys).Secure();
  rows.Number("loc_IntervalTime", f.upload_interval).Cell(cell);
  Write(CGI_SET_FTP, f);
}

void QVTFTPSetUpController::ReturnOptionWith(int32_t value, const std::string& page_name) {
  // An upload mode is stored and the rows are redrawn. Any other page name goes to the form's own
  // handling.
  if (page_name == "Ftp_mode") {
    ftpParam_.mode = value;
    Reload();
    return;
  }
  QVTSettingsForm::ReturnOptionWith(value, page_name);
}

// ---------------------------------------------------------------- DDNS

QVTDDNSSetController::QVTDDNSSetController(const AppServices& services, int32_t DDNSIndex)
    : QVTSettingsForm(services, DDNSIndex, Options::Titled("loc_DDNSSet").Saving().KeyboardHeight(220)) {
  tag_STRU_DDNS_PARAMS& d = ddnsparam_;
  Read(CGI_GET_PARAMS_DDNS, d);
  const char* cell = QVTUserNameSetUpCell::kNibName;
  const KeyboardType keys = KeyboardType::kNumbersAndPunctuation;
  FormSection& rows = Section();
  rows.Choice("loc_ServiceNumber", "DDNS", d.service);
  rows.Text("loc_UserName", d.user).Whole("loc_UserNameTooLong").Cell(cell).Keyboard(keys);
  rows.Text("loc_PassWord", d.pwd).Cell(cell).Keyboard(keys).Secure();
  rows.Text("loc_DomainName", d.host).Cell(cell).Keyboard(keys);
  rows.Text("loc_ProxyServerAddress", d.proxy_svr).Cell(cell).Keyboard(keys);
  rows.Number("loc_ProxyServerPort", d.proxy_port).Cell(cell);
  Write(CGI_SET_DDNS, d);
}

std::string QVTDDNSSetController::GetService(int32_t service) {
  // The label is found by the service's value, not by its position in the table.
  return OptionLabel(DdnsServiceOptionTable, service);
}

}  // namespace qvt
