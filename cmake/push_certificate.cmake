# Makes the app's push certificate (ck.pem, a fresh self-signed one) and the
# list of the push-certificate digests the app knows (PUSH_MD5.plist): two
# earlier certificates, then this one, the newest, last.
#   cmake -DOPENSSL=... -DOUT_DIR=... -P push_certificate.cmake
# The earlier ones stand for certificates a camera may still hold; their
# digests are those of the texts below.
set(earlier "qvt push certificate 1\n" "qvt push certificate 2\n")
file(MAKE_DIRECTORY ${OUT_DIR})
set(key ${OUT_DIR}/.ck-key.pem)
execute_process(
  COMMAND ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -keyout ${key} -out ${OUT_DIR}/ck.pem -days 3650
          -subj "/O=qvt/CN=qvt alarm push"
  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
# Only the certificate goes into the bundle.
file(REMOVE ${key})
if(failed)
  message(FATAL_ERROR "openssl could not make the push certificate")
endif()
set(entries "")
set(n 0)
foreach(text IN LISTS earlier)
  math(EXPR n "${n} + 1")
  string(MD5 digest "${text}")
  string(APPEND entries "\t<key>Cert${n}</key>\n\t<string>${digest}</string>\n")
endforeach()
math(EXPR n "${n} + 1")
file(MD5 ${OUT_DIR}/ck.pem digest)
string(APPEND entries "\t<key>Cert${n}</key>\n\t<string>${digest}</string>\n")
file(WRITE ${OUT_DIR}/PUSH_MD5.plist
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<plist version=\"1.0\">\n<dict>\n${entries}</dict>\n</plist>\n")
