// The driver's calls inside a structured-exception frame of their own. MinGW
// GCC has no __try/__except, so the frame is a small function in assembly:
// on i686 it puts a registration on the thread's FS:[0] chain, on x86_64 its
// unwind information names the handler. Either way the system asks the
// handler only once the library's own frames have declined the exception.
// The handler records the code (and the text of a failure the library
// reported) and resumes the frame function where its call returns, with its
// stack pointer back at its frame: the frames between are abandoned, not
// unwound, and the registers the calling convention keeps are restored from
// where the frame function saved them. Nothing of the library's state is
// trusted after that; the program ends with its hardware-problem message.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "driver/guarded_call.h"
#include "driver/hvdll.h"
#include "platform/failure.h"

namespace razezi {
namespace {

struct Guard {
  bool caught;
  DWORD code;
  // Copied while the library's frames still stand; no allocation while an
  // exception is dispatched, which may have struck inside the heap.
  char text[1024];
  std::size_t textLength;
};

std::string Message(const Guard& guard) {
  if (guard.code == HVDLL_FAILURE_EXCEPTION) {
    return "Driver failure: " + std::string(guard.text, guard.textLength);
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(guard.code));
  return std::string("Driver failure: exception ") + code;
}

Guard* GuardOfFrame(void* frame);

}  // namespace
}  // namespace razezi

// Back into razezi_call_in_frame of `frame`, which returns 0 from there.
extern "C" [[noreturn]] void razezi_resume_in_frame(void* frame);

// The handler of the frame: the system calls it with the frame's address.
extern "C" EXCEPTION_DISPOSITION razezi_driver_frame_handler(EXCEPTION_RECORD* record, void* frame,
                                                             CONTEXT* /*context*/,
                                                             void* /*dispatcher*/) {
  if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
    return ExceptionContinueSearch;
  }
  razezi::Guard* const guard = razezi::GuardOfFrame(frame);
  guard->caught = true;
  guard->code = record->ExceptionCode;
  guard->textLength = 0;
  if (record->ExceptionCode == HVDLL_FAILURE_EXCEPTION && record->NumberParameters >= 2) {
    const char* const text = reinterpret_cast<const char*>(record->ExceptionInformation[0]);
    guard->textLength = std::min<std::size_t>(record->ExceptionInformation[1], sizeof guard->text);
    std::copy_n(text, guard->textLength, guard->text);
  }
  razezi_resume_in_frame(frame);
}

// razezi_call_in_frame(call, context, guard): call(context) inside the frame.
extern "C" std::int32_t razezi_call_in_frame(razezi::DriverCall call, void* context, void* guard);

#if defined(__x86_64__)

// The frame function saves every register the calling convention keeps
// (rbx, rbp, rdi, rsi, r12 to r15, xmm6 to xmm15) and lays the guard at
// 32(%rsp), above the callee's shadow space; the frame's address the system
// hands the handler is the stack pointer after the prologue. The nop keeps
// the return address off the epilogue, which the system would take for one.
asm(R"(
    .text
    .p2align 4
    .globl razezi_call_in_frame
    .def razezi_call_in_frame; .scl 2; .type 32; .endef
    .seh_proc razezi_call_in_frame
razezi_call_in_frame:
    .seh_handler razezi_driver_frame_handler, @except
    pushq %rbp
    .seh_pushreg %rbp
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rdi
    .seh_pushreg %rdi
    pushq %rsi
    .seh_pushreg %rsi
    pushq %r12
    .seh_pushreg %r12
    pushq %r13
    .seh_pushreg %r13
    pushq %r14
    .seh_pushreg %r14
    pushq %r15
    .seh_pushreg %r15
    subq $216, %rsp
    .seh_stackalloc 216
    movaps %xmm6, 48(%rsp)
    .seh_savexmm %xmm6, 48
    movaps %xmm7, 64(%rsp)
    .seh_savexmm %xmm7, 64
    movaps %xmm8, 80(%rsp)
    .seh_savexmm %xmm8, 80
    movaps %xmm9, 96(%rsp)
    .seh_savexmm %xmm9, 96
    movaps %xmm10, 112(%rsp)
    .seh_savexmm %xmm10, 112
    movaps %xmm11, 128(%rsp)
    .seh_savexmm %xmm11, 128
    movaps %xmm12, 144(%rsp)
    .seh_savexmm %xmm12, 144
    movaps %xmm13, 160(%rsp)
    .seh_savexmm %xmm13, 160
    movaps %xmm14, 176(%rsp)
    .seh_savexmm %xmm14, 176
    movaps %xmm15, 192(%rsp)
    .seh_savexmm %xmm15, 192
    .seh_endprologue
    movq %r8, 32(%rsp)
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    nop
razezi_call_in_frame_returns:
    movaps 48(%rsp), %xmm6
    movaps 64(%rsp), %xmm7
    movaps 80(%rsp), %xmm8
    movaps 96(%rsp), %xmm9
    movaps 112(%rsp), %xmm10
    movaps 128(%rsp), %xmm11
    movaps 144(%rsp), %xmm12
    movaps 160(%rsp), %xmm13
    movaps 176(%rsp), %xmm14
    movaps 192(%rsp), %xmm15
    addq $216, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rsi
    popq %rdi
    popq %rbx
    popq %rbp
    ret
    .seh_endproc

    .globl razezi_resume_in_frame
    .def razezi_resume_in_frame; .scl 2; .type 32; .endef
razezi_resume_in_frame:
    movq %rcx, %rsp
    xorl %eax, %eax
    jmp razezi_call_in_frame_returns
)");

namespace razezi {
namespace {

Guard* GuardOfFrame(void* frame) {
  return *reinterpret_cast<Guard**>(static_cast<char*>(frame) + 32);
}

// The head of the thread's frame chain (NT_TIB's ExceptionList, at GS:[0]).
void* ChainHead() {
  void* head;
  asm volatile("movq %%gs:0, %0" : "=r"(head));
  return head;
}

void SetChainHead(void* head) { asm volatile("movq %0, %%gs:0" : : "r"(head) : "memory"); }

}  // namespace
}  // namespace razezi

#elif defined(__i386__)

// The frame function (cdecl) saves every register the calling convention
// keeps (ebx, esi, edi, ebp) and pushes the registration: the next one, the
// handler, then the guard, which the system does not read. The handler is
// given the registration's address, where the resumption puts the stack
// pointer back, unlinking the registration and whatever the library and the
// dispatcher linked after it.
asm(R"(
    .text
    .p2align 4
    .globl _razezi_call_in_frame
    .def _razezi_call_in_frame; .scl 2; .type 32; .endef
_razezi_call_in_frame:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl 16(%ebp)
    pushl $_razezi_driver_frame_handler
    pushl %fs:0
    movl %esp, %fs:0
    pushl 12(%ebp)
    call *8(%ebp)
    addl $4, %esp
_razezi_call_in_frame_returns:
    movl (%esp), %ecx
    movl %ecx, %fs:0
    addl $12, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _razezi_resume_in_frame
    .def _razezi_resume_in_frame; .scl 2; .type 32; .endef
_razezi_resume_in_frame:
    movl 4(%esp), %eax
    movl %eax, %esp
    leal 24(%eax), %ebp
    xorl %eax, %eax
    jmp _razezi_call_in_frame_returns
)");

namespace razezi {
namespace {

// The registration as the frame function lays it out.
struct Registration {
  void* next;
  void* handler;
  Guard* guard;
};

Guard* GuardOfFrame(void* frame) { return static_cast<Registration*>(frame)->guard; }

// The head of the thread's frame chain (NT_TIB's ExceptionList, at FS:[0]).
void* ChainHead() {
  void* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

void SetChainHead(void* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

}  // namespace
}  // namespace razezi

#else
#error "the driver's frame is written for x86_64 and i686"
#endif

namespace razezi {

std::int32_t GuardedDriverCall(DriverCall call, void* context) {
  Guard guard;
  guard.caught = false;
  // The frames abandoned would leave the chain's head pointing into dead
  // stack: on i686 the frame function unlinks them itself; on x86_64 the
  // system keeps no chain, but Wine's dispatcher links its own nested frames
  // there.
  void* const chain = ChainHead();
  const std::int32_t result = razezi_call_in_frame(call, context, &guard);
  if (!guard.caught) return result;
  SetChainHead(chain);
  throw DriverFailure(Message(guard));
}

}  // namespace razezi
