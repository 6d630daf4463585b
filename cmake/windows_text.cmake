# Copies the text file INPUT to OUTPUT with CR LF line ends, as Windows
# programs such as Notepad expect them:
#   cmake -DINPUT=... -DOUTPUT=... -P windows_text.cmake
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
