/* The OpenSSL functions the program calls (remote play's TLS relay connections), as small entries
   that load the library on the first call: a process that never opens such a connection (a command
   run from the command line, a window that never plays remotely) never maps libssl and libcrypto,
   whose loading and relocation were a third of a short command's run.
   Each entry jumps through its slot; a slot first holds its entry's resolver, which saves the
   argument registers, asks tallowmere_openssl_resolve (openssl_on_demand.cpp) for the function,
   stores it in the slot and jumps to it with the registers as they were. A function missing here
   fails the program's link, so the list follows the code. x86-64 only: other builds link OpenSSL. */
#if defined(__x86_64__)

        .section .note.GNU-stack,"",@progbits

        .data
        .balign 8
        .globl tallowmere_openssl_slots
        .hidden tallowmere_openssl_slots
tallowmere_openssl_slots:

        .section .rodata.tallowmere_openssl_names,"a"
        .globl tallowmere_openssl_names
        .hidden tallowmere_openssl_names
tallowmere_openssl_names:

        .set tallowmere_openssl_count_, 0

.macro entry name
        .text
        .globl \name
        .type \name, @function
        .balign 16
\name:
        jmp *(tallowmere_openssl_slots + 8 * tallowmere_openssl_count_)(%rip)
.Lresolve_\name:
        pushq $tallowmere_openssl_count_
        jmp tallowmere_openssl_trampoline
        .size \name, . - \name
        .data
        .quad .Lresolve_\name
        .section .rodata.tallowmere_openssl_names,"a"
        .asciz "\name"
        .set tallowmere_openssl_count_, tallowmere_openssl_count_ + 1
.endm

        entry BIO_ctrl
        entry BIO_ctrl_pending
        entry BIO_free
        entry BIO_new_bio_pair
        entry BIO_read
        entry BIO_write
        entry CRYPTO_free
        entry ERR_clear_error
        entry ERR_get_error
        entry ERR_reason_error_string
        entry SSL_CTX_ctrl
        entry SSL_CTX_free
        entry SSL_CTX_get_default_passwd_cb_userdata
        entry SSL_CTX_get_ex_data
        entry SSL_CTX_get_verify_callback
        entry SSL_CTX_load_verify_locations
        entry SSL_CTX_new
        entry SSL_CTX_set_default_passwd_cb_userdata
        entry SSL_CTX_set_default_verify_paths
        entry SSL_CTX_set_ex_data
        entry SSL_CTX_set_options
        entry SSL_CTX_set_verify
        entry SSL_accept
        entry SSL_connect
        entry SSL_ctrl
        entry SSL_free
        entry SSL_get_error
        entry SSL_get_ex_data
        entry SSL_get_ex_data_X509_STORE_CTX_idx
        entry SSL_get_shutdown
        entry SSL_get_verify_mode
        entry SSL_new
        entry SSL_read
        entry SSL_set_bio
        entry SSL_set_ex_data
        entry SSL_set_verify
        entry SSL_shutdown
        entry SSL_write
        entry TLS_client_method
        entry X509_STORE_CTX_get_current_cert
        entry X509_STORE_CTX_get_error_depth
        entry X509_STORE_CTX_get_ex_data
        entry X509_check_host
        entry X509_check_ip_asc

        .section .rodata
        .balign 4
        .globl tallowmere_openssl_count
        .hidden tallowmere_openssl_count
tallowmere_openssl_count:
        .long tallowmere_openssl_count_

/* On entry: the entry's index on the stack above the caller's return address, the arguments in
   their registers (%al: vector registers used by a variadic call). */
        .text
        .balign 16
        .type tallowmere_openssl_trampoline, @function
tallowmere_openssl_trampoline:
        pushq %rdi
        pushq %rsi
        pushq %rdx
        pushq %rcx
        pushq %r8
        pushq %r9
        pushq %rax
        subq $136, %rsp              /* eight vector registers; the stack is 16-byte aligned after */
        movdqu %xmm0, 0(%rsp)
        movdqu %xmm1, 16(%rsp)
        movdqu %xmm2, 32(%rsp)
        movdqu %xmm3, 48(%rsp)
        movdqu %xmm4, 64(%rsp)
        movdqu %xmm5, 80(%rsp)
        movdqu %xmm6, 96(%rsp)
        movdqu %xmm7, 112(%rsp)
        movq 192(%rsp), %rdi         /* the index: above 136 bytes and seven registers */
        call tallowmere_openssl_resolve
        movq %rax, %r11
        movdqu 0(%rsp), %xmm0
        movdqu 16(%rsp), %xmm1
        movdqu 32(%rsp), %xmm2
        movdqu 48(%rsp), %xmm3
        movdqu 64(%rsp), %xmm4
        movdqu 80(%rsp), %xmm5
        movdqu 96(%rsp), %xmm6
        movdqu 112(%rsp), %xmm7
        addq $136, %rsp
        popq %rax
        popq %r9
        popq %r8
        popq %rcx
        popq %rdx
        popq %rsi
        popq %rdi
        addq $8, %rsp                /* the index */
        jmp *%r11
        .size tallowmere_openssl_trampoline, . - tallowmere_openssl_trampoline

#endif
