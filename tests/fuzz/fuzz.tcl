# A seeded fuzzer for the libraries (vellum, photolink, and the companion
# vellumkit where the build has it): generates random command sequences over
# every command, method and attribute the libraries report at run time, runs
# each sequence in a child interpreter process under a time and memory limit,
# and saves every sequence that crashes, trips a sanitizer or hangs, cut down
# to the lines that still make it fail.
#
#   tclsh fuzz.tcl -build DIR ?-commands N? ?-seed S? ?-per N? ?-jobs J?
#                  ?-timeout SECONDS? ?-memory RESIDENT_MB? ?-out DIR? ?-minimize 0|1?
#                  ?-preload SANITIZER_RUNTIME? ?-quiet 0|1? ?-keep 0|1?
#                  ?-minimize-seconds S? (time allowed to cut down each failure)
#                  ?-skip GLOB_PATTERNS? (lines not to generate: known faults whose
#                   mend is pending, so that a long campaign looks past them)
#   tclsh fuzz.tcl -build DIR -replay FILE|DIR ...
#   tclsh fuzz.tcl -build DIR -cut FILE ?-timeout SECONDS?   cuts one failing script down
#
# The sanitizer runtime, when the build has one, comes in through -preload
# or LD_PRELOAD (as the test suite sets it) and is handed on to the children
# only.
# Exit status: 0 when no script failed, 1 otherwise.

set here [file dirname [file normalize [info script]]]
array set opt {
    -build {} -commands 20000 -seed {} -per 400 -jobs 4 -timeout 60
    -memory 2048 -out {} -minimize 1 -replay {} -quiet 0 -preload {} -keep 0
    -minimize-seconds 300 -skip {} -cut {}
}
for {set i 0} {$i < [llength $argv]} {incr i} {
    set a [lindex $argv $i]
    if {$a eq "-replay"} {
        set opt(-replay) [lrange $argv [expr {$i + 1}] end]
        break
    }
    if {![info exists opt($a)]} {
        puts stderr "fuzz.tcl: unknown option $a"
        exit 2
    }
    set opt($a) [lindex $argv [incr i]]
}
if {$opt(-build) eq ""} {
    puts stderr "usage: tclsh fuzz.tcl -build DIR ?options? | -build DIR -replay FILE..."
    exit 2
}
set opt(-build) [file normalize $opt(-build)]
if {$opt(-out) eq ""} { set opt(-out) [file join $opt(-build) fuzz-out] }
# A campaign without a seed takes a fresh one, printed with its figures so
# that a failure can be replayed with -seed.
if {$opt(-seed) eq ""} { set opt(-seed) [expr {[clock microseconds] % 1000000}] }

# The children's scratch directories (files their commands write) all lie in
# one directory of this run, removed when the run ends, even for children
# that were killed.
set scratchRoot [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] vellum-fuzz-[pid]]
file mkdir $scratchRoot
set env(VELLUM_FUZZ_SCRATCH) $scratchRoot
rename exit fuzzExit
proc exit {{code 0}} {
    file delete -force $::scratchRoot
    fuzzExit $code
}

# ---------------------------------------------------------------------------
# Children

set preload $opt(-preload)
if {$preload eq "" && [info exists env(LD_PRELOAD)]} { set preload $env(LD_PRELOAD) }
set sanitized [string match *asan* $preload]

# The command line that runs one script in a child under the limits.
proc childCommand {mode {script {}}} {
    global opt preload sanitized here
    set tclsh [info nameofexecutable]
    set child [list $tclsh [file join $here child.tcl] $opt(-build) $mode {*}$script]
    if {$sanitized} {
        # The sanitizer reserves far more address space than any ulimit would
        # allow, so it watches the resident size itself. Single allocations
        # stay unlimited: refusing large ones would hide faults that only
        # show when a huge allocation succeeds.
        set asan "detect_leaks=0:abort_on_error=1:allocator_may_return_null=1"
        append asan ":hard_rss_limit_mb=$opt(-memory)"
        set run [list env LD_PRELOAD=$preload ASAN_OPTIONS=$asan \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 {*}$child]
        set limit ""
    } else {
        set run $child
        # Address space, not resident memory: four times the limit leaves
        # room for large blocks that are never touched.
        set limit "ulimit -v [expr {$opt(-memory) * 4096}]; "
    }
    return [list env -u LD_PRELOAD timeout -k 5 $opt(-timeout) \
        sh -c "${limit}exec \"\$@\"" sh {*}$run]
}

# What went wrong in a child, from its exit and its output; empty when the
# script ran to its end cleanly.
proc verdict {code output} {
    if {[regexp {ERROR: AddressSanitizer: ([\w-]+)} $output -> what]} { return "asan $what" }
    if {[regexp {runtime error: ([^\n]*)} $output -> what]} {
        regsub -all {0x[0-9a-f]+} $what {ADDR} what
        return "ubsan $what"
    }
    if {[regexp {ERROR: \w+Sanitizer: ([^\n]*)} $output -> what]} { return "sanitizer $what" }
    if {$code eq "124" || $code eq "137"} { return "timeout" }
    if {[string match KILL* $code]} { return "signal [lindex $code 1]" }
    if {$code ne "0"} { return "exit $code" }
    if {![regexp {fuzz-ok \d+} $output]} { return "no end" }
    return ""
}

# Runs child command lines, at most -jobs at once; calls `done` with each
# one's tag, exit code and output when it ends.
proc runAll {jobs done} {
    global opt pending running
    set pending $jobs
    set running 0
    while {[llength $pending] > 0 || $running > 0} {
        while {$running < $opt(-jobs) && [llength $pending] > 0} {
            set pending [lassign $pending tag cmd]
            set chan [open |[concat $cmd [list 2>@1]] r]
            fconfigure $chan -blocking 0 -translation binary
            set ::out($chan) ""
            fileevent $chan readable [list childOutput $chan $tag $done]
            incr running
        }
        vwait ::running
    }
}

proc childOutput {chan tag done} {
    append ::out($chan) [read $chan]
    if {![eof $chan]} return
    fconfigure $chan -blocking 1
    set code 0
    if {[catch {close $chan} msg opts]} {
        set ec [dict get $opts -errorcode]
        switch -- [lindex $ec 0] {
            CHILDSTATUS { set code [lindex $ec 2] }
            CHILDKILLED { set code [list KILL [lindex $ec 2]] }
            default { set code 0 }
        }
    }
    set output $::out($chan)
    unset ::out($chan)
    incr ::running -1
    {*}$done $tag $code $output
}

# Runs one script file and waits: its verdict and output.
proc runOne {file} {
    set cmd [childCommand run [list $file]]
    set code 0
    if {[catch {exec {*}$cmd 2>@1} output opts]} {
        set ec [dict get $opts -errorcode]
        switch -- [lindex $ec 0] {
            CHILDSTATUS { set code [lindex $ec 2] }
            CHILDKILLED { set code [list KILL [lindex $ec 2]] }
        }
    }
    list [verdict $code $output] $output
}

# ---------------------------------------------------------------------------
# Replay: every saved case must now run cleanly.

if {[llength $opt(-replay)] > 0} {
    set files {}
    foreach a $opt(-replay) {
        if {[file isdirectory $a] || ![file exists $a]} {
            lappend files {*}[lsort [glob -nocomplain -directory $a *.tcl]]
        } else {
            lappend files $a
        }
    }
    set failed 0
    foreach f $files {
        lassign [runOne $f] v output
        if {$v eq ""} {
            puts "replay [file tail $f]: ok"
        } else {
            incr failed
            puts "replay [file tail $f]: FAILED ($v)\n$output"
        }
    }
    puts "replayed [llength $files] cases, $failed failed"
    exit [expr {$failed > 0}]
}

# ---------------------------------------------------------------------------
# Cutting one saved script down (after the procs it needs are defined).

proc cutOne {file} {
    global opt
    lassign [runOne $file] v output
    if {$v eq ""} {
        puts "cut [file tail $file]: runs cleanly"
        exit 0
    }
    set f [open $file]; set text [read $f]; close $f
    set try [file rootname $file]-try.tcl
    set kept [minimise $text $v $try $opt(-minimize-seconds)]
    file delete $try
    set case [file rootname $file]-cut.tcl
    set f [open $case w]
    puts $f "# $v"
    puts $f [join $kept \n]
    close $f
    puts "cut [file tail $file]: $v; [llength $kept] lines kept in $case"
    exit 1
}

# ---------------------------------------------------------------------------
# Discovery: what the libraries offer, asked of a child of this build.

set world [exec {*}[childCommand discover]]
set commands [dict get $world commands]
set methods [dict get $world methods]
set options [dict get $world options]
set tk [dict get $world tk]

# ---------------------------------------------------------------------------
# Generation. Every value is Tcl text placed into the script line as it is.

proc pick {list} { lindex $list [expr {int(rand() * [llength $list])}] }
# A pool element as one word of a script line: substitutions stay as they
# are, literal text is quoted.
proc pickv {list} {
    set v [pick $list]
    if {[string index $v 0] in {$ [}} { return $v }
    return [list $v]
}
proc chance {p} { expr {rand() < $p} }
proc slot {} { expr {int(rand() * 6)} }
proc small {lo hi} { expr {$lo + int(rand() * ($hi - $lo + 1))} }
proc coord {} { format %.3f [expr {-40 + rand() * 340}] }

set hostileNumbers {
    0 1 -1 0.5 -0.5 1e6 -1e6 1e15 1e308 -1e308 1e-320 4.9e-324 Inf -Inf NaN -NaN
    {[fz::inf]} {[fz::ninf]} {[fz::nan]} {[fz::denorm]} 2147483647 2147483648 -2147483648
    -2147483649 4294967295 4294967296 -4294967296 9223372036854775807
    9223372036854775808 -9223372036854775808 -9223372036854775809
    18446744073709551615 18446744073709551616 1e19 -1e19 3.4e38 0x7fffffff
    0xffffffff 0x100000000 010 08 {} abc 1,5 {1 2} { 3 } 1e 0b101 0o17 65535 65536
    {[expr {2**31}]} {[expr {2**32}]} {[expr {2**63}]} {[expr {-2**63}]} {[expr {2**64}]}
    {[fz::retype $b(0) double]} {[fz::ptradd [fz::retype $b(1) double] 4]}
    _0000000000000000_p_double _deadbeefdeadbeef_p_double NULL evnull everr evloop
}
set hostileInts {
    0 1 -1 2 3 7 255 256 -255 65535 65536 2147483647 2147483648 -2147483648
    -2147483649 4294967295 4294967296 -4294967296 9223372036854775807
    9223372036854775808 -9223372036854775808 18446744073709551616 0x7fffffff
    0xffffffff 010 08 {} abc 1.5 Inf -0 {[expr {2**31}]} {[expr {2**32 - 1}]}
    {[expr {2**63 - 1}]} {[expr {-2**63}]}
}
set colours {
    red white black orange navy {#FF8000} {#ff800080} red,80 white,00 black,FF
    {#FF8000,80} {#123} {#123456789abc} red,8 red,8g red,808 {red, 8} {red,-8}
    {red, } ,80 , bogus {} {#12345} {#GGGGGG} blue,zz transparent {red,+8}
    {light goldenrod yellow,40} {[string repeat x 300]} {#0000007F,7F}
}
set bools {0 1 true false yes no on off 2 -1 1e300 maybe {} 0x1 1.5}
set enums {
    Agg::BlendMultiply Agg::BlendSrcOver Agg::BlendClear Agg::BlendAlpha
    Agg::CapRound Agg::JoinRound Agg::CW Agg::CCW Agg::XMidYMid Agg::Anisotropic
    Agg::FillAndStroke Agg::StrokeOnly Agg::FillWithLineColor Agg::Bicubic
    Agg::ResampleAlways Agg::AlignCenter Agg::VectorFontCache
    $Agg::JoinBevel $Agg::CapSquare $Agg::XMaxYMax $Agg::BlendXor
    ::Agg::BlendMultiply Agg::NoSuch 0 1 2 3 4 5 9 10 23 24 25 -1 -2 100
    2147483647 2147483648 -2147483648 4294967295 9223372036854775807 {} abc
}
set rects {
    {0 0 100 100} {10 10 20 20} {20 20 10 10} {0 0 0 0} {-10 -10 5000 5000}
    {-1e308 -1e308 1e308 1e308} {Inf -Inf Inf -Inf} {1 2 3} {1 2 3 x} {1 2 3 4 5}
    {} \{ {0 0 2147483648 2147483648} {0.5 0.5 3.5 3.5} {-2147483649 0 10 10}
    {[list 0 0 [fz::inf] [fz::inf]]} {1e-320 0 1e-320 1}
}
set matrices {
    {1 0 0 1 0 0} {2 0 0 2 10 10} {0 0 0 0 0 0} {1e308 0 0 1e308 0 0}
    {1 1 1 1 0 0} {-1 0 0 -1 100 100} {1 0 0 1 1e15 -1e15} {1 2 3 4 5}
    {1 2 3 4 5 x} {} \{ {1e-300 0 0 1e-300 0 0} {Inf 0 0 1 0 0}
    {[list 1 0 0 1 [fz::inf] 0]} {0.7 0.7 -0.7 0.7 50 50} {1 0 0 1 0 0 0}
}
set lists {
    {} {1} {1 2} {1 2 3} {10 10 90 10 50 90} {0 0 100 0 100 100 0 100}
    {1 2 x 4} \{ {1 {2 3} 4 5} {Inf 0 0 Inf 5 5} {1e308 1e308 -1e308 -1e308 0 0}
    {[fz::biglist 100000]} {[fz::biglist 100001]} {[fz::biglist 1000 -1e15 1e15]}
    {[lrepeat 16500 10 10 90 10 50 90]} {[lrepeat 50000 0 0]} {[fz::biglist 20]}
    {[fz::biglist 200 -1e6 1e6]} {[lrepeat 3 [fz::inf] 0]} {0 0 2147483648 0 0 2147483648}
}
set strings {
    {} a abc {Hello, world} {DejaVu Sans} Sans Serif Monospace nosuchfont
    {[string repeat x 10000]} {[string repeat é 200]} \u0000 \uFFFF \U0001F600 %s%n%x
    {{}} \{ {a b c}
    "\u0645\u0631\u062D\u0628\u0627 \u05D0\u05D1\u05D2 \u4F60\u597D \u0915\u094D\u0937" {[string repeat \u0301 3000]}
    "\u202E\u2067\u202B\u202A\u2069" "a\n\tb\r\nc" "\uD800x\uDFFF"
}
set photos {ph0 ph1 ph2 ph3 ph4 ph5 nosuch {} bm0 {[string repeat p 40]} . ph0x}
set windows {$win(0) $win(1) $win(2) 0 -1 1 2147483647 2147483648
    -2147483649 4294967296 abc {} {[winfo id .]} 0x7fffffff}

# Scripts for change notification: each deletes, frees or draws something.
proc updateScript {} {
    set i [slot]; set j [slot]
    pick [list \
        "rename ::o$i {}" "lumo::free_buffer \$::b($j)" "image delete ph$j" \
        "::o$j line 0 0 9 9" "::o$i line 0 0 9 9" "error boom" "::o$i updated" \
        "break" "return -code 5 x" "::o$i attach \$::b($j) \$::bw($j) \$::bh($j) [expr {4 * 8}]" \
        "::o$i resetPath" "" "::o$i setUpdateScript {}" "rename ::p$j {}" \
        "::o$i -delete" "Agg::delete_Agg \$::np($j)" "update" "::o$i clear red" \
        "vellumkit::configure ::o$i -pipeline [pick {reference fast}]" \
        "vellumkit::configure ::o$i -shaping [pick {0 1}]"]
}

# A value of the given kind for slot-dependent arguments.
proc value {kind} {
    global hostileNumbers hostileInts colours bools enums rects matrices lists \
        strings photos windows
    set i [slot]
    switch -- $kind {
        obj {
            if {[chance 0.8]} { return [pickv [list o$i o$i o$i \$op($i) \$np($i)]] }
            return [pickv [list NULL {} \$pp($i) \$sub($i) \$b($i) p$i \
                "\[fz::retype \$b($i) Vellum\]" "\[fz::ptradd \$op($i) 8\]" \
                _0000000000000000_p_Vellum _deadbeefdeadbeef_p_Vellum _12_p_Vellum \
                _DEADBEEFDEADBEEF_p_Vellum evo everr evloop evnull evb nosuchcmd \
                "\[fz::ptradd \$op($i) -8\]" "\[fz::retype \$pp($i) Vellum\]"]]
        }
        view {
            if {[chance 0.75]} { return [pickv [list p$i \$pp($i) \$sub($i)]] }
            return [pickv [list NULL {} \$op($i) o$i \$b($i) "\[fz::retype \$b($i) AggPixmap\]" \
                "\[fz::ptradd \$pp($i) 8\]" _0000000000000000_p_AggPixmap evp evsub \
                everr evloop evnull nosuchcmd "\[fz::retype \$op($i) AggPixmap\]"]]
        }
        buf {
            if {[chance 0.6]} { return \$b($i) }
            set n [pick {1 3 4 16 -4 -16 64 4096 -4096 1048576}]
            return [pickv [list NULL {} "\[fz::ptradd \$b($i) $n\]" \$h($i) \$op($i) \
                "\[fz::retype \$op($i) unsigned_char\]" "\[p$i buf\]" "\[o$i subImage\]" \
                "\[dict get \[lumo::TkPhotoInfo ph$i\] pixelPtr\]" \
                "\[fz::ptradd \[dict get \[lumo::TkPhotoInfo ph$i\] pixelPtr\] $n\]" \
                _0000000000000000_p_unsigned_char _deadbeefdeadbeef_p_unsigned_char \
                evb everr evloop evnull "\[fz::retype \$h($i) unsigned_char\]"]]
        }
        header {
            if {[chance 0.7]} { return \$h($i) }
            return [pickv [list NULL {} \$b($i) "\[fz::retype \$b($i) BITMAPINFOHEADER\]" \
                "\[fz::ptradd \$h($i) 8\]" _deadbeefdeadbeef_p_BITMAPINFOHEADER everr]]
        }
        hdc {
            if {[chance 0.7]} { return \$dc($i) }
            return [pickv [list NULL {} \$b($i) "\[fz::retype \$b($i) HDC\]" \
                _deadbeefdeadbeef_p_HDC "\[fz::ptradd \$dc($i) 8\]" everr]]
        }
        hwnd { return [pickv $windows] }
        photo { return [pickv $photos] }
        colour { return [pickv $colours] }
        bool { return [pickv $bools] }
        enum { return [pickv $enums] }
        rect { return [pickv $rects] }
        matrix { return [pickv $matrices] }
        list {
            if {[chance 0.4]} {
                set l {}
                for {set k [small 0 14]} {$k > 0} {incr k -1} { lappend l [coord] }
                return [list $l]
            }
            return [pickv $lists]
        }
        string { return [pickv $strings] }
        optname {
            return [pickv [concat [dict get $::options Agg] -bogus {} -this]]
        }
        script { return [list [updateScript]] }
        int {
            if {[chance 0.6]} { return [pickv [list [small 0 40] [small 0 300] \$bw($i) \$bh($i) \
                "\[expr {\$bw($i) * 4}\]" "\[expr {-\$bw($i) * 4}\]"]] }
            return [pickv $hostileInts]
        }
        default {
            if {[chance 0.75]} { return [pickv [list [coord] [coord] [small -5 360] [small 0 40]]] }
            return [pickv $hostileNumbers]
        }
    }
}

# The kind of an argument, from its declared type or else from its name.
proc kindOf {cmd name type} {
    switch -glob -- $type {
        self {}
        literal { return [list literal $name] }
        "unsigned char \*" { return buf }
        "AggPixmap*" { return view }
        "Vellum*" { return obj }
        "*int" { return int }
        double { return num }
        bool { return bool }
        Color { return colour }
        "enum*" { return enum }
        "char*" { return string }
    }
    set n [string tolower $name]
    if {$n eq "drawing"} { return obj }
    if {$n eq "option" && [string match vellumkit::* $cmd]} { return optname }
    if {$n eq "self"} {
        return [expr {[string match *Pixmap_* $cmd] ? "view" : "obj"}]
    }
    if {[string match *BITMAPINFOHEADER* $cmd] && $n in {p ptr}} { return header }
    switch -glob -- $n {
        buf - ptr - pptr - pixelptr - bits { return buf }
        info { return header }
        hdc { return hdc }
        hwnd { return hwnd }
        photoname - imagename - photo { return photo }
        src - img - image - view - pixmap - source { return view }
        c - *color* - *colour* { return colour }
        xy - points - *list { return list }
        clipbox - box - rect { return rect }
        transformations - matrix { return matrix }
        width - height - stride - pdx - pdy - ppitch - x0 - y0 - nbytes - bpp -
        numrays - numpoints - size - count { return int }
        dx - dy - x - y {
            return [expr {[string match lumo::* $cmd] ? "int" : "num"}]
        }
        dir - *flag - fillevenodd - texthints - textflip - bold - italic - hint* -
        flip - kerning - boolean { return bool }
        blendmode - imageblendmode - linecap - linejoin - imagefilter - imageresample -
        textalign* - *cache* - align* - option - flag - mode - filter - resample { return enum }
        script - cmd - command - callback { return script }
        text - str - string - name - face - font* - family - typeface - utf8 - file - path {
            return string
        }
    }
    return num
}

set kinds {obj view buf header hdc hwnd photo colour bool enum rect matrix list string script int num}

# The argument words for one variant of a command (self included).
proc arguments {cmd variant} {
    global kinds
    set words {}
    foreach arg $variant {
        lassign $arg name type optional
        if {$optional && [chance 0.3]} break
        set kind [kindOf $cmd $name $type]
        if {[lindex $kind 0] eq "literal"} {
            lappend words [lindex $kind 1]
            continue
        }
        if {$name ne "self" && [chance 0.1]} { set kind [pick $kinds] }
        lappend words [value $kind]
    }
    # Now and then a word too many or too few.
    if {[chance 0.04]} { lappend words [value num] }
    if {[chance 0.04] && [llength $words] > 0} { set words [lrange $words 0 end-1] }
    return $words
}

# One call of a library command, flat or through an object command.
proc commandLine {} {
    global commands methods
    set cmd [pick [dict keys $commands]]
    if {$cmd in {Agg::Agg Agg::Pixmap}} { return [structuralLine] }
    set variants [dict get $commands $cmd]
    set words [arguments $cmd [pick $variants]]
    if {[regexp {^Agg::(Agg|Pixmap)_(\w+)$} $cmd -> cls m] && $m in [dict get $methods $cls]
            && [llength $words] > 0 && [chance 0.5]} {
        set self [lindex $words 0]
        return [join [concat [list $self $m] [lrange $words 1 end]]]
    }
    return [join [concat [list $cmd] $words]]
}

# cget and configure through an object command.
proc optionLine {} {
    global options
    set cls [pick {Agg Agg Agg Pixmap}]
    set self [value [expr {$cls eq "Agg" ? "obj" : "view"}]]
    set opts [concat [dict get $options $cls] -this -thisown -bogus]
    set opt [pick $opts]
    switch [small 0 5] {
        0 { return "$self cget $opt" }
        1 { return "$self configure" }
        2 { return "$self configure $opt" }
        3 { return "$self cget" }
        4 { return "$self configure $opt" }
        default {
            set line "$self configure"
            for {set k [small 1 3]} {$k > 0} {incr k -1} {
                set o [pick $opts]
                append line " $o " [optionValue $o]
            }
            if {[chance 0.1]} { append line " -linewidth" }
            return $line
        }
    }
}

proc optionValue {opt} {
    switch -glob -- $opt {
        -*color { return [value colour] }
        -clipbox { return [value rect] }
        -transformations { return [value matrix] }
        -fillevenodd - -texthints - -textflip { return [value bool] }
        -masteralpha - -antialiasgamma - -linewidth { return [value num] }
        -this - -thisown - -bogus { return [value obj] }
        default { return [value enum] }
    }
}

# Lines that make, break and rewire the world: blocks, objects, views,
# photos, windows, ownership and change notification.
proc structuralLine {} {
    global tk methods
    set i [slot]; set j [slot]
    set w [small 1 200]; set h [small 1 150]
    if {[chance 0.05]} { set w [pick {0 1 1000 4096 65536}]; set h [pick {0 1 2 1000 4096}] }
    set size "\[expr {$w * $h * 4}\]"
    if {[chance 0.05]} { set size [pick {0 1 3 16777216 67108864 4294967295 4294967296 2147483648 -1}] }
    set stride "\[expr {\$bw($j) * 4}\]"
    set lines [list \
        "set b($i) \[lumo::malloc_buffer $size\]; set bw($i) $w; set bh($i) $h" \
        "lumo::free_buffer \$b($i)" \
        "lumo::free_buffer \$b($i)" \
        "o$i attach \$b($j) \$bw($j) \$bh($j) $stride" \
        "o$i attach \$b($j) \$bw($j) \$bh($j) $stride" \
        "o$i attach \[fz::ptradd \$b($j) \[expr {(\$bh($j) - 1) * \$bw($j) * 4}\]\] \$bw($j) \$bh($j) \[expr {-\$bw($j) * 4}\]" \
        "o$i attach \$b($j) \[expr {\$bw($j) + [small 0 2]}\] \[expr {\$bh($j) + [small 0 2]}\] \[expr {\$bw($j) * 4 - [small 0 8]}\]" \
        "o$i attach p$j" "o$i attach \$sub($j)" \
        "p$i attach \$b($j) \$bw($j) \$bh($j) $stride" \
        "set op($i) \[Agg::Agg o$i\]" "set op($i) \[Agg::Agg o$i\]" \
        "set np($i) \[Agg::new_Agg\]" "Agg::Agg o$i -this \$np($j)" \
        "Agg::Agg o$i -this \$op($j)" "Agg::Agg -this \$op($j)" "Agg::Agg o$i -this" \
        "Agg::Agg -args" "Agg::Agg o$i x y" "Agg::Agg ::Agg::Agg_line" \
        "rename o$i {}" "o$i -delete" "o$i -disown" "o$i -acquire" \
        "Agg::delete_Agg \$np($i)" "Agg::delete_Agg o$i" "Agg::delete_Agg \$op($i)" \
        "\$np($i) -acquire" "rename \$np($i) {}" "\$op($i) -delete" \
        "set pp($i) \[Agg::Pixmap p$i\]" \
        "set pp($i) \[Agg::Pixmap p$i \$b($j) \$bw($j) \$bh($j) $stride\]" \
        "Agg::Pixmap p$i -this \$pp($j)" "Agg::delete_Pixmap p$i" "Agg::delete_Pixmap \$pp($i)" \
        "rename p$i {}" "p$i -disown" "p$i -acquire" \
        "set sub($i) \[o$j subImage [small 0 20] [small 0 20] [small 0 60] [small 0 60]\]" \
        "set sub($i) \[p$j subImage [small 0 20] [small 0 20] [small 0 60] [small 0 60]\]" \
        "set sub($i) \[o$j subImage\]" "rename \$sub($i) {}" "\$sub($i) -disown" \
        "p$i copy \$sub($j)" "p$i copy p$j" \
        "set h($i) \[lumo::malloc_BITMAPINFOHEADER [pick {40 40 40 0 1 39 4294967295}]\]" \
        "lumo::free_BITMAPINFOHEADER \$h($i)" \
        "lumo::setBITMAPINFOHEADER \$h($i) \$bw($j) \[expr {-\$bh($j)}\] 32" \
        "lumo::setBITMAPINFOHEADER \$h($i) \$bw($j) \$bh($j) 32" \
        "lumo::setBITMAPINFOHEADER \$h($i) [pick {65536 -1 0 2147483647}] [pick {-65536 1 0 -2147483648}] [pick {32 24 8 0 65568}]" \
        "o$i line [coord] [coord] [coord] [coord]" \
        "o$i configure -linewidth [small 0 30] -fillcolor orange,80 -linecolor navy" \
        "o$i ellipse [coord] [coord] [small 0 90] [small 0 90]" \
        "o$i rectangle [coord] [coord] [coord] [coord]" \
    ]
    if {$tk} {
        lappend lines \
            "image create photo ph$i -width $w -height $h" "image delete ph$i" \
            "ph$i blank" "ph$i configure -width 0 -height 0" \
            "ph$i put red -to 0 0 [small 1 50] [small 1 50]" \
            "lumo::Tk_Pixmap2Photo \$b($j) \$bw($j) \$bh($j) $stride [small 0 10] [small 0 10] \$bw($j) \$bh($j) ph$i" \
            "lumo::Tk_Pixmap2Photo \$b($j) \$bw($j) \$bh($j) $stride 0 0 [small 0 300] [small 0 300] ph$i" \
            "set pi \[lumo::TkPhotoInfo ph$i\]; lumo::Tk_Pixmap2Photo \[fz::ptradd \[dict get \$pi pixelPtr\] [pick {0 4 16 -16 {[expr {([dict get $pi height] - 1) * [dict get $pi pitch]}]}}]\] \[dict get \$pi width\] \[dict get \$pi height\] [pick {{[dict get $pi pitch]} {[expr {-[dict get $pi pitch]}]} -8 8 0}] [small 0 3] [small 0 3] [small 0 6] [small 0 6] ph$i" \
            "lumo::blitAll \$dc([small 0 2]) \$b($j) \$h($j)" \
            "lumo::blitRegion \$dc([small 0 2]) \$b($j) \$h($j) [small -5 30] [small -5 30] [small -5 60] [small -5 60]" \
            "set dc($i) \[lumo::GetDC \$win([small 0 2])\]" \
            "lumo::ReleaseDC \$win([small 0 2]) \$dc($i)" \
            "destroy .w[small 0 2]" \
            "set k [small 0 2]; destroy .w\$k; frame .w\$k -width [small 1 200] -height [small 1 150]; pack .w\$k; update; set win(\$k) \[winfo id .w\$k\]" \
            "update" "wm geometry . [small 1 400]x[small 1 300]; update idletasks"
    }
    if {[dict exists $::commands vellumkit::configure]} {
        lappend lines "vellumkit::configure o$i -pipeline [pick {reference fast}]"
        lappend lines "vellumkit::configure o$i -shaping [pick {0 1 1}]"
    }
    if {"setUpdateScript" in [dict get $methods Agg]} {
        lappend lines \
            "o$i setUpdateScript [list [updateScript]]" \
            "o$i setUpdateScript [list [updateScript]]" "o$i updated"
    }
    return [pick $lines]
}

# Surfaces of the companion: made, resized, drawn on with canvas options
# good and bad, their state pushed and popped, their drawing objects taken
# and deleted under them.
set surfaceMethods {line polygon rectangle oval arc path text image clear translate scale rotate transform blur
    photo clip save save restore restore get pixels measure write read agg cget configure destroy}
set canvasOptions {-fill -outline -width -dash -dashoffset -capstyle -joinstyle -arrow -arrowshape
    -smooth -anchor -font -justify -angle -fillrule -opacity -blend -start -extent -style -shadow
    -filter -height -bogus}
set svgPaths {
    {M 0 0 L 100 0 L 100 100 Z} {m 10 10 h 20 v 20 h -20 z} {M 0 0 C 10 20 30 40 50 60 S 1 2 3 4}
    {M 0 0 Q 10 10 20 0 T 40 0} {M 0 0 A 10 10 0 0 1 20 0 a 5 5 30 1 0 -1e300 5} {M 0 0 A 0 0 0 0 0 5 5}
    {M 0} {Z Z Z} {M 1e308 1e308 L -1e308 -1e308} {M 0 0 L NaN 1} {} {L 1 2} {M 0 0 A 1 1 0 2 0 5 5}
    {[string repeat {L 1 2 } 20000]} {M 0,0 1,1.5.5e3-2} {M 0 0 A 1e-300 1e-300 0 1 1 1 1}
}
proc canvasValue {opt} {
    switch -- $opt {
        -fill - -outline { return [pick [concat $::colours sky nosuch {{}} gr0 gr1 gr2]] }
        -dash { return [pick {{8 4} {} .- {- _ ,} {1 -1} {0} {1e308 1} x {[lrepeat 200 1]}}] }
        -capstyle { return [pick {butt projecting round flat {}}] }
        -joinstyle { return [pick {bevel miter round sharp}] }
        -arrow { return [pick {none first last both up}] }
        -arrowshape { return [pick {{8 10 3} {0 0 0} {1e308 1e308 1e308} {1 2} {-1 2 3}}] }
        -smooth - -justify { return [pick {0 1 true bezier maybe left right center}] }
        -anchor { return [pick {n ne e se s sw w nw center middle}] }
        -font { return [pick {{DejaVu Sans 12} {DejaVu Sans 12 bold italic} {Courier -20} {x 1e300} {} nosuchfont {Sans 0} {Sans 12 heavy} TkDefaultFont TkFixedFont}] }
        -filter { return [pick {nearest bilinear bicubic spline16 spline36 hanning hermite quadric catrom blackman box}] }
        -fillrule { return [pick {nonzero evenodd odd}] }
        -blend { return [pick {src-over multiply clear xor exclusion mix}] }
        -style { return [pick {pieslice chord arc wedge}] }
        -opacity { return [pick {0 0.5 1 1.5 -1 NaN}] }
        -shadow { return [pick {{} {3 3 4 #00000080} {-5 2 0 red} {1e300 -1e300 200 black} {0 0 200 blue} {1 2}
                                {1 1 -1 red} {1 1 1 nosuch} {NaN 1 1 red} {2 2 0.5 sky}}] }
        default { return [value num] }
    }
}
proc surfaceLine {} {
    set i [slot]; set j [slot]
    set m [pick $::surfaceMethods]
    set opts {}
    for {set k [small 0 4]} {$k > 0} {incr k -1} {
        set o [pick $::canvasOptions]
        lappend opts $o [canvasValue $o]
    }
    set cl [lmap k [lrepeat [pick {2 4 4 4 6 8 3}] 0] {value num}]
    set coords [join $cl]
    switch [small 0 15] {
        0 { return "vellumkit::surface create sf$i -width [pick {0 1 50 200 65535 70000 -1}] -height [pick {0 1 40 150 2}] -background [pick $::colours] -bands [pick {0 0 1 2 3 8 65}]" }
        1 { return "sf$i configure -width [small 0 300] -height [small 0 200] [pick {{} {} {-bands 0} {-bands 1} {-bands 4} {-bands x}}]" }
        2 { return "set sa($i) \[sf$j agg\]" }
        3 { return "rename \$sa($i) {}" }
        4 { return "\$sa($i) ellipse [coord] [coord] 30 20; \$sa($i) setUpdateScript {sf$j destroy}" }
        5 { return "vellumkit::gradient create gr$i -type [pick {linear radial conic spiral}] -stops {0 red 0.5 #00FF0080 1 blue} -from {0 0} -to {[coord] [coord]} -spread [pick {pad repeat reflect mirror}] -focus {[coord] [coord]} -angle [value num] -radius [pick {0 1 50 1e308 -1}]" }
        6 {
            set opts {}
            foreach o [lmap k [lrepeat [small 0 6] 0] {pick {-type -stops -from -to -center -radius -focus -angle -spread -bogus}}] {
                switch -- $o {
                    -type { lappend opts $o [pick {linear radial conic bogus}] }
                    -stops { lappend opts $o [pick {{0 red 1 blue} {0 red 0.5 #FFFF0080 1 blue} {0 red} {} {1 red 0 blue}
                        {-1 red 2 blue} {0 gr1 1 red} {0 a 0.1 b 0.2 c 0.3 d 0.4 e 0.5 f 0.6 g 0.7 h 0.8 i 1 j}
                        {0 red 0.1 green 0.2 blue 0.3 white 0.4 black 0.5 navy 0.6 gold 0.7 red 0.8 #000 1 #fff}}] }
                    -spread { lappend opts $o [pick {pad repeat reflect bogus}] }
                    -radius - -angle { lappend opts $o [value num] }
                    default { lappend opts $o [list [coord] [coord]] }
                }
            }
            return "vellumkit::gradient [pick {create create configure cget}] gr$i $opts"
        }
        7 { return "vellumkit::gradient [pick {destroy destroy names bogus}] gr$i" }
        8 { return "vellumkit::surface new -width [small 0 80] -height [small 0 60] [pick {{} {-background red} {-file sf0.png} {-file nosuch.png} {-file sf1.jpg} {-bogus 1}}]" }
        9 { return "vellumkit::font [pick {metrics actual metrics bogus}] [list [canvasValue -font]]" }
        10 {
            set d [list [pick $::svgPaths]]
            switch [small 0 3] {
                0 { return "vellumkit::path bbox $d [pick {{} {-width 3} {-width -1} {-width 1e300} {-bogus 1}}]" }
                1 { return "vellumkit::path length $d" }
                default { return "vellumkit::path contains $d [coord] [coord] [pick {{} {-fillrule evenodd} {-fillrule odd} {-stroke 4} {-stroke -1} {-stroke 1e308}}]" }
            }
        }
        11 { return "sf$i pixels set \[sf$j pixels [pick {{} {-region {0 0 4 4}}}]\] [pick {{} {-region {0 0 4 4}} {-region {-5 -5 10 10}} {-region {0 0 70000 70000}}}]" }
        default {}
    }
    switch -- $m {
        line - polygon - rectangle - oval - arc { return "sf$i $m $coords $opts" }
        path { return "sf$i path [list [pick $::svgPaths]] $opts" }
        text { return "sf$i text [coord] [coord] [list [value string]] $opts" }
        blur { return "sf$i blur [value num] [pick {{} {-region {0 0 10 10}} {-region {-5 -5 500 500}} {-region {1 2}}}]" }
        translate - scale - rotate { return "sf$i $m [join [lrange $cl 0 [small 0 3]]]" }
        clip { return "sf$i clip [pick {rectangle path reset circle}] [pick [list $coords [list [pick $::svgPaths]] {}]]" }
        get { return "sf$i get [value int] [value int]" }
        pixels { return "sf$i pixels [pick {{} {-region {0 0 1 1}} {-region {0 0 70000 1}} {set abc} {set [string repeat x 16]}}]" }
        measure { return "sf$i measure [list [value string]] -font [list [canvasValue -font]]" }
        save - restore { return [expr {[chance 0.9] ? "sf$i $m" : "sf$i $m [value num]"}] }
        image {
            set io {}
            foreach o [lrange {-width -height -anchor -filter -opacity -bogus} 0 [small 0 5]] {
                lappend io $o [canvasValue [pick [list $o -width -opacity]]]
            }
            return "sf$i image [pick [list sf$j sf$i ph$j p$j \$pp($j) nosuch {} {[image names]}]] [coord] [coord] $io"
        }
        write - read { return "sf$i $m sf$j.[pick {png jpg webp gif}] [pick {{} {-quality 50} {-quality 100} {-level 0} {-format webp}}]" }
        transform { return "sf$i transform [pick [list {} [join [value matrix]]]]" }
        default { return "sf$i $m [join [lrange $cl 0 [small 0 2]]]" }
    }
}

proc scriptLine {} {
    set r [expr {rand()}]
    if {$r < 0.25} { return [structuralLine] }
    if {$r < 0.40 && [dict exists $::commands vellumkit::surface]} { return [surfaceLine] }
    if {$r < 0.47} { return [optionLine] }
    return [commandLine]
}

proc skipped {line} {
    foreach pattern $::opt(-skip) {
        if {[string match $pattern $line]} { return 1 }
    }
    return 0
}

proc scriptText {seed count} {
    expr {srand($seed)}
    set text "# fuzz seed $seed\n"
    for {set n 0} {$n < $count} {incr n} {
        while {[skipped [set line [scriptLine]]]} {}
        append text $line \n
    }
    return $text
}

# ---------------------------------------------------------------------------
# Minimising: drop chunks of lines while the failure stays the same.

proc lines {text} {
    set out {}
    foreach l [split $text \n] {
        if {$l ne "" && [string index $l 0] ne "#"} { lappend out $l }
    }
    return $out
}

proc failsSame {lines verdict file} {
    set f [open $file w]
    puts $f [join $lines \n]
    close $f
    expr {[lindex [runOne $file] 0] eq $verdict}
}

proc minimise {text verdict file seconds} {
    set cur [lines $text]
    set n 2
    set deadline [expr {[clock seconds] + $seconds}]
    while {[llength $cur] >= 2 && [clock seconds] < $deadline} {
        set size [expr {int(ceil([llength $cur] / double($n)))}]
        set reduced 0
        for {set start 0} {$start < [llength $cur] && [clock seconds] < $deadline} {incr start $size} {
            set try [lreplace $cur $start [expr {$start + $size - 1}]]
            if {[llength $try] > 0 && [failsSame $try $verdict $file]} {
                set cur $try
                set n [expr {max($n - 1, 2)}]
                set reduced 1
                break
            }
        }
        if {!$reduced} {
            if {$size == 1} break
            set n [expr {min($n * 2, [llength $cur])}]
        }
    }
    return $cur
}

if {$opt(-cut) ne ""} { cutOne [file normalize $opt(-cut)] }

# ---------------------------------------------------------------------------
# The campaign.

file mkdir $opt(-out)
set scripts [expr {max(1, int(ceil($opt(-commands) / double($opt(-per)))))}]
set jobs {}
for {set k 0} {$k < $scripts} {incr k} {
    set seed [expr {$opt(-seed) * 1000003 + $k}]
    set file [file join $opt(-out) script-$seed.tcl]
    set f [open $file w]
    puts -nonewline $f [scriptText $seed $opt(-per)]
    close $f
    lappend jobs [list $seed $file] [childCommand run [list $file]]
}

set failures {}
set ran 0
proc finished {tag code output} {
    lassign $tag seed file
    set v [verdict $code $output]
    if {$v eq ""} {
        regexp {fuzz-ok (\d+)} $output -> n
        incr ::ran $n
        if {!$::opt(-keep)} { file delete $file }
        return
    }
    lappend ::failures [list $seed $file $v $output]
    puts "seed $seed: $v"
    if {!$::opt(-quiet)} { puts [string range $output 0 4000] }
}

puts "fuzz: $scripts scripts of $opt(-per) commands, seed $opt(-seed), [dict size $commands] commands, tk $tk"
set t0 [clock seconds]
runAll $jobs finished
set t1 [clock seconds]
puts "fuzz: ran $ran commands without a fault in [expr {$t1 - $t0}] s, [llength $failures] failing scripts"

# Each kind of failure is cut down once; later scripts failing the same way
# are kept whole beside it.
set cutFor [dict create]
foreach failure $failures {
    lassign $failure seed file v output
    set f [open $file]; set text [read $f]; close $f
    set kept [lines $text]
    if {[dict exists $cutFor $v]} {
        puts "seed $seed: $v, as seed [dict get $cutFor $v]; kept whole in $file"
        continue
    }
    dict set cutFor $v $seed
    if {$opt(-minimize)} {
        set kept [minimise $text $v [file join $opt(-out) try-$seed.tcl] $opt(-minimize-seconds)]
        file delete [file join $opt(-out) try-$seed.tcl]
    }
    set case [file join $opt(-out) case-$seed.tcl]
    set f [open $case w]
    puts $f "# $v (fuzz seed $seed)"
    puts $f [join $kept \n]
    close $f
    puts "seed $seed: $v; [llength $kept] lines kept in $case"
}
if {[llength $failures]} { puts "fuzz: [dict size $cutFor] kinds of failure" }
exit [expr {[llength $failures] > 0}]
