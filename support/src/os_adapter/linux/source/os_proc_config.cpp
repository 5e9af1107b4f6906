// OS adapter: process control. Straight calls of the system.
#include <stdlib.h>
#include <sys/reboot.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kelto_os_process.h"

extern "C" {

pid_t ZORP_GetPID(void) { return getpid(); }
void ZORP_Exit(int status) { _exit(status); }
int ZORP_Kill(pid_t pid, int signal) { return kill(pid, signal); }
int ZORP_System(const char* command) { return system(command); }
pid_t ZORP_Fork(void) { return fork(); }
pid_t ZORP_Wait(int* status) { return wait(status); }
pid_t ZORP_Waitpid(pid_t pid, int* status, int options) { return waitpid(pid, status, options); }
int ZORP_Execv(const char* path, char* const arguments[]) { return execv(path, arguments); }
int ZORP_Execvp(const char* file, char* const arguments[]) { return execvp(file, arguments); }
int ZORP_Reboot(int how) { return reboot(how); }
int ZORP_CreateProcess(void) { return 0; }

}  // extern "C"
