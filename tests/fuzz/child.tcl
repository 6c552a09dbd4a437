# The fuzzer's child process: loads the libraries of one build, sets up a
# world of buffers, objects, views, photos, windows and hostile commands, and
# runs a generated script one line at a time, each line caught.
#
#   tclsh child.tcl BUILD_DIR discover        prints what the libraries offer
#   tclsh child.tcl BUILD_DIR run SCRIPT      runs SCRIPT, prints "fuzz-ok N"
#
# A script that crashes the process, trips a sanitizer or hangs is a fault;
# a command that fails with a Tcl error is not.
lassign $argv build mode script
set argv {}
set argc 0
set ::auto_path [linsert $::auto_path 0 [file normalize $build]]
package require vellum 0.0
package require photolink 0.0
# The companion package, where this build has it.
catch {package require vellumkit 0.0}
namespace eval fz {}
set fz::tk [expr {[info exists ::env(DISPLAY)] && ![catch {package require Tk}]}]

# ---------------------------------------------------------------------------
# Discovery: every command with its argument lists, every method and option.

# The argument lists a command takes, from its usage or overload message:
# a list of variants, each a list of {name type optional} triples.
proc fz::signature {cmd {extra {}}} {
    if {![catch {uplevel #0 [list $cmd {*}$extra]} msg] && $extra eq ""} {
        # Runs without arguments: too many words tell the rest.
        set variants [fz::signature $cmd [lrepeat 12 fz]]
        return [linsert $variants 0 {}]
    }
    # Plain command: "Wrong number of arguments :NAME arg1 ?arg2?  argument 1"
    if {[regexp {^Wrong (?:number of arguments |# args\.):(\S+)((?: \S+)*)  argument} $msg -> name args]} {
        set variant {}
        foreach a $args {
            if {[regexp {^\?(.*)\?$} $a -> bare]} {
                lappend variant [list $bare ? 1]
            } else {
                lappend variant [list $a ? 0]
            }
        }
        return [list $variant]
    }
    # Overloaded command: one prototype line per variant.
    if {[string match "Wrong number or type of arguments for overloaded*" $msg]} {
        set variants {}
        set self [expr {[string match *::new_* $cmd] ? {} : {{self self 0}}}]
        foreach line [split $msg \n] {
            if {[regexp {^    (\w+)::(\w+)\((.*)\)$} $line -> cls meth types]} {
                set v $self
                set i 0
                if {$types ne ""} {
                    foreach t [split $types ,] {
                        lappend v [list a[incr i] $t 0]
                    }
                }
                lappend variants $v
            }
        }
        return $variants
    }
    # Tcl's own form: wrong # args: should be "NAME arg ?opt? ?arg ...?", and
    # "subcommand" stands for each word that "bad subcommand" lists.
    if {[regexp {^wrong # args: should be "(\S+)((?: [^"]*)?)"$} $msg -> name args]} {
        if {[lindex $args 0] eq "subcommand"} {
            catch {uplevel #0 [list $cmd fz-no-such-subcommand]} bad
            set variants {}
            if {[regexp {must be (.*)$} $bad -> words]} {
                foreach word [regsub -all {,|\mor\M} $words { }] {
                    set variant [list [list $word literal 0]]
                    if {[catch {uplevel #0 [list $cmd $word]} sub] &&
                            [regexp {^wrong # args: should be "\S+ \S+((?: [^"]*)?)"$} $sub -> rest]} {
                        lappend variant {*}[fz::words $rest]
                    }
                    lappend variants $variant
                }
            }
            return $variants
        }
        return [list [fz::words $args]]
    }
    # Class commands answer in their own terms.
    return {}
}

# The argument triples of a usage text in Tcl's form; "?arg ...?" becomes
# three optional words, an option with its value two.
proc fz::words {text} {
    set out {}
    foreach w [regexp -all -inline {\?[^?]*\?|\S+} $text] {
        if {[regexp {^\?(.*)\?$} $w -> bare]} {
            if {$bare eq "arg ..."} {
                lappend out {arg ? 1} {arg ? 1} {arg ? 1}
            } else {
                foreach part [split [string map {\{ {} \} {}} $bare]] {
                    # An option's name is given as it is.
                    lappend out [list $part [expr {[string index $part 0] eq "-" ? "literal" : "?"}] 1]
                }
            }
        } else {
            lappend out [list $w ? 0]
        }
    }
    return $out
}

proc fz::discover {} {
    set out {}
    foreach cmd [lsort [concat [info commands ::Agg::*] [info commands ::lumo::*] \
            [info commands ::vellumkit::*]]] {
        dict set out commands [string range $cmd 2 end] [fz::signature $cmd]
    }
    foreach {cls kind} {Agg obj Pixmap view} {
        set name fz_discover_$kind
        Agg::$cls $name
        catch {$name fz-no-such-method} msg
        regsub {^.*-delete ?} $msg {} methods
        dict set out methods $cls $methods
        set options {}
        if {![catch {$name configure} conf]} {
            foreach entry $conf { lappend options [lindex $entry 0] }
        }
        dict set out options $cls $options
        rename $name {}
    }
    dict set out tk $fz::tk
    puts $out
}

# ---------------------------------------------------------------------------
# The world a script starts in. Slots are global arrays indexed 0..5 so that
# a script line can name any of them; a slot keeps its last value when the
# thing it names is freed or deleted, which gives freed and stale pointers.

# The pointer string p moved by n bytes (same type): forged addresses into
# and around live blocks.
proc fz::ptradd {p n} {
    if {![regexp {^_([0-9a-f]+)(_p_.*)$} $p -> hex type]} { return $p }
    set bytes [binary format H* $hex]
    set size [string length $bytes]
    binary scan $bytes [expr {$size == 8 ? "w" : "i"}]u addr
    set addr [expr {($addr + $n) & ((1 << ($size * 8)) - 1)}]
    binary scan [binary format [expr {$size == 8 ? "w" : "i"}] $addr] H* hex
    return _$hex$type
}

# The same address as a pointer string of another type.
proc fz::retype {p type} {
    if {![regexp {^_([0-9a-f]+)_p_} $p -> hex]} { return $p }
    return _${hex}_p_$type
}

# Numbers the interpreter computes rather than parses.
proc fz::inf {} { expr {1e308 * 10} }
proc fz::ninf {} { expr {-1e308 * 10} }
proc fz::nan {} { binary scan [binary format w 0x7ff8000000000000] q v; return $v }
proc fz::denorm {} { expr {4.9e-324 * 3} }

# Long lists: n numbers, random or repeated.
proc fz::biglist {n {lo -1e3} {hi 1e3}} {
    set l {}
    for {set i 0} {$i < $n} {incr i} { lappend l [expr {$lo + rand() * ($hi - $lo)}] }
    return $l
}

proc fz::setup {} {
    global b bw bh h o op p pp np ph sub dc win
    expr {srand(1)}
    foreach i {0 1 2 3 4 5} {
        set bw($i) [expr {8 + 16 * $i}]
        set bh($i) [expr {6 + 12 * $i}]
        set b($i) [lumo::malloc_buffer [expr {$bw($i) * $bh($i) * 4}]]
        set h($i) [lumo::malloc_BITMAPINFOHEADER]
        lumo::setBITMAPINFOHEADER $h($i) $bw($i) [expr {-$bh($i)}] 32
        set op($i) [Agg::Agg o$i]
        o$i attach $b($i) $bw($i) $bh($i) [expr {$bw($i) * 4}]
        set pp($i) [Agg::Pixmap p$i]
        p$i attach $b($i) $bw($i) $bh($i) [expr {$bw($i) * 4}]
        set np($i) [Agg::new_Agg]
        set sub($i) [o$i subImage]
        set ph($i) ph$i
        set dc($i) NULL
        set win($i) 0
    }
    # Surfaces and gradients of the companion, where the build has it.
    if {[llength [info commands ::vellumkit::surface]]} {
        foreach i {0 1 2 3 4 5} {
            vellumkit::surface create sf$i -width $bw($i) -height $bh($i) -background white
        }
        vellumkit::gradient create gr0 -type linear -from {0 0} -to {40 0} -stops {0 red 0.5 #00FF0080 1 blue}
        vellumkit::gradient create gr1 -type radial -center {20 20} -radius 15 -stops {0 white 1 black}
    }
    if {$fz::tk} {
        wm geometry . 200x150+0+0
        foreach i {0 1 2 3 4 5} {
            image create photo ph$i -width $bw($i) -height $bh($i)
        }
        image create bitmap bm0
        foreach i {0 1 2} {
            frame .w$i -width 60 -height 40
            pack .w$i
        }
        update
        foreach i {0 1 2} {
            set win($i) [winfo id .w$i]
            set dc($i) [lumo::GetDC $win($i)]
        }
    }
}

# Commands whose names stand for objects: resolving them as pointers runs a
# script that frees or deletes what the command is working on.
proc ::evb {args} { catch {lumo::free_buffer $::b(0)}; return $::b(0) }
proc ::evo {args} { catch {rename ::o0 {}}; return $::op(0) }
proc ::evp {args} { catch {rename ::p0 {}}; return $::pp(0) }
proc ::evph {args} { catch {image delete ph0}; return $::b(1) }
proc ::everr {args} { error "no pointer here" }
proc ::evloop {args} { return evloop }
proc ::evnull {args} { return NULL }
proc ::evsub {args} { catch {rename $::sub(0) {}}; return $::sub(0) }

proc fz::run {file} {
    set f [open $file]
    set lines [split [read $f] \n]
    close $f
    set n 0
    set good 0
    foreach line $lines {
        if {$line eq "" || [string index $line 0] eq "#"} continue
        incr n
        if {![catch {uplevel #0 $line}]} { incr good }
    }
    # Tear everything down so that deletion paths run too.
    foreach pattern {::o[0-9]* ::p[0-9]* ::sf[0-9]* ::_*_p_*} {
        foreach c [info commands $pattern] { catch {rename $c {}} }
    }
    if {$fz::tk} { catch {update} }
    puts "fuzz-ok $n ($good without error)"
}

switch -- $mode {
    discover { fz::discover }
    run {
        # Files that commands write land in a scratch directory of this
        # process, under the temporary directory.
        set script [file normalize $script]
        if {[info exists ::env(VELLUM_FUZZ_SCRATCH)]} {
            set scratch [file join $::env(VELLUM_FUZZ_SCRATCH) [pid]]
        } else {
            set tmp [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}]
            set scratch [file join $tmp vellum-fuzz-[pid]]
        }
        file mkdir $scratch
        cd $scratch
        fz::setup
        fz::run $script
        cd /
        file delete -force $scratch
    }
    default { puts stderr "child.tcl: unknown mode $mode"; exit 2 }
}
exit 0
