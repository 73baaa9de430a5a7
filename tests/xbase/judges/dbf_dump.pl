#!/usr/bin/perl
# Prints every field and live record of a .dbf as Perl's XBase module reads
# it, in the line format of dbf_dump.py (text converted from ENCODING).
# Usage: dbf_dump.pl FILE ENCODING
use strict;
use warnings;
use XBase;
use Encode qw(decode encode);

my ($file, $encoding) = @ARGV;
my $table = XBase->new(name => $file) or do { print "E " . XBase->errstr . "\n"; exit 2; };
my @names = $table->field_names;
my @types = $table->field_types;
my @lengths = $table->field_lengths;
my @decimals = $table->field_decimals;
for my $i (0 .. $#names) {
    printf "F %s %s %d %d\n", unpack('H*', $names[$i]), $types[$i], $lengths[$i], $decimals[$i] // 0;
}
for my $n (0 .. $table->last_record) {
    my ($deleted, @values) = $table->get_record($n);
    next if $deleted;
    print "R\n";
    for my $i (0 .. $#values) {
        my ($t, $v) = ($types[$i], $values[$i]);
        if (!defined $v || ($t =~ /[NF]/ && $v eq '')) { print "V N -\n"; next; }
        if ($t eq 'L') { print "V B " . ($v ? 1 : 0) . "\n"; next; }
        if ($t eq 'N' || $t eq 'F') { print "V F " . ($v + 0) . "\n"; next; }
        if ($t eq 'D') {
            if ($v =~ /^(\d{4})(\d{2})(\d{2})$/) { print "V D $1-$2-$3\n"; } else { print "V N -\n"; }
            next;
        }
        if ($t eq 'G' || $t eq 'B' || $t eq 'P') { print "V X " . (length $v ? unpack('H*', $v) : '-') . "\n"; next; }
        my $text = decode($encoding, $v);
        $text =~ s/[ \0]+$// if $t eq 'C';
        my $hex = unpack('H*', encode('UTF-8', $text));
        print "V S " . ($hex eq '' ? '-' : $hex) . "\n";
    }
}
