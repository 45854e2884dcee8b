// The HTTP header tail both clients append to a LAN request, written out by
// hand for the request tests of each client.
#pragma once

#include <string>

namespace golden {

// The tail for "Host: <host_port>".
inline std::string HttpTail(const std::string& host_port) {
  return "HTTP/1.1\r\n"
         "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
         "application/vnd.ms-powerpoint, application/msword, application/QVOD, */*\r\n"
         "Accept-Language: zh-cn\r\n"
         "UA-CPU: x86\r\n"
         "Accept-Encoding: gzip,deflate\r\n"
         "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; windows NT 5.1; .NET CLR 1.1.4222; .NET "
         "CLR 2.0.50727)\r\n"
         "Host: " +
         host_port +
         "\r\n"
         "Connection: Keep-Alive\r\n"
         "\r\n";
}

}  // namespace golden
