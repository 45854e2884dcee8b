// The camera's outgoing services, each a read-edit-save page on the form:
// alarm mail, FTP upload and dynamic DNS. Each reads its record when it
// loads, writes the whole record on Done and pops; fields without a row
// go back as read.
#pragma once

#include <cstdint>
#include <string>

#include "app/kit/settings_form.h"
#include "device/params.h"

namespace qvt {

// Mail: the sender and the outgoing server (a public service picked on the
// "smtp_server" page sets host and port and keeps the SSL mode), the login
// rows behind a switch, four recipients. With the switch off Done writes an
// empty user and password, so what the camera keeps matches the switch.
class QVTMailSetUpController : public QVTSettingsForm {
 public:
  static constexpr int kSwitchTag = 100;

  QVTMailSetUpController(const AppServices& services, int32_t MailRow);

  int32_t MailRow() const { return index(); }
  const tag_STRU_MAIL_PARAMS& MailParam() const { return MailParam_; }
  bool isAuth() const { return isAuth_; }

 protected:
  bool BeforeWrites() override;

 private:
  tag_STRU_MAIL_PARAMS MailParam_{};
  bool isAuth_ = false;
};

// FTP: server, port, login and upload interval.
class QVTFTPSetUpController : public QVTSettingsForm {
 public:
  QVTFTPSetUpController(const AppServices& services, int32_t FTPRow);

  int32_t FTPRow() const { return index(); }
  const tag_STRU_FTP_PARAMS& ftpParam() const { return ftpParam_; }

  // "Ftp_mode" sets the upload mode; no page of that name exists and the
  // page opens none, so only a caller of its own reaches it.
  void ReturnOptionWith(int32_t value, const std::string& page_name) override;

 private:
  tag_STRU_FTP_PARAMS ftpParam_{};
};

// DDNS: the service (picked on the "DDNS" page), its login, the host name
// to register and a proxy server.
class QVTDDNSSetController : public QVTSettingsForm {
 public:
  QVTDDNSSetController(const AppServices& services, int32_t DDNSIndex);

  int32_t DDNSIndex() const { return index(); }
  const tag_STRU_DDNS_PARAMS& ddnsparam() const { return ddnsparam_; }

  // The service's label, empty for a value no row of the table has.
  static std::string GetService(int32_t service);

 private:
  tag_STRU_DDNS_PARAMS ddnsparam_{};
};

}  // namespace qvt
