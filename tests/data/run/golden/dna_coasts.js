
USETEXTLINKS = 1
STARTALLOPEN = 0
WRAPTEXT = 1
PRESERVESTATE = 0
HIGHLIGHT = 1
ICONPATH = 'file:///<FOLDER>/'    //change if the gif's folder is a subfolder, for example: 'images/'

foldersTree = gFld("<i>KAVRELIN RESULTS (dna_coasts.kzp)</i>", "")
insDoc(foldersTree, gLnk("R", "Kavrelin log file", "Kavrelin_log.txt"))
	aux1 = insFld(foldersTree, gFld("Run of DD/MM/YY at hh:mm:ss", "dna_coasts.htm#DD_MM_YYathh_mm_ss"))
	insDoc(aux1, gLnk("R", "Settings", "dna_coasts.htm#DD_MM_YYathh_mm_ss_run_information"))
		aux2 = insFld(aux1, gFld("Genetic structure", "dna_coasts.htm#DD_MM_YYathh_mm_ss_gen_struct"))
		insDoc(aux2, gLnk("R", "AMOVA", "dna_coasts.htm#DD_MM_YYathh_mm_ss_amova"))
		insDoc(aux2, gLnk("R", "Pairwise distances", "dna_coasts.htm#DD_MM_YYathh_mm_ss_pairw_diff"))
		aux2 = insFld(aux1, gFld("Samples", ""))
		insDoc(aux2, gLnk("R", "north", "dna_coasts.htm#DD_MM_YYathh_mm_ss_samp0"))
		insDoc(aux2, gLnk("R", "south", "dna_coasts.htm#DD_MM_YYathh_mm_ss_samp2"))
		insDoc(aux2, gLnk("R", "west", "dna_coasts.htm#DD_MM_YYathh_mm_ss_samp1"))
		aux2 = insFld(aux1, gFld("Within-samples summary", ""))
		insDoc(aux2, gLnk("R", "Basic indices", "dna_coasts.htm#DD_MM_YYathh_mm_ss_comp_sum_Basic"))
		insDoc(aux2, gLnk("R", "Heterozygosity", "dna_coasts.htm#DD_MM_YYathh_mm_ss_comp_sum_het"))
		insDoc(aux2, gLnk("R", "No. of alleles", "dna_coasts.htm#DD_MM_YYathh_mm_ss_comp_sum_numAll"))
		insDoc(aux2, gLnk("R", "Molecular diversity", "dna_coasts.htm#DD_MM_YYathh_mm_ss_comp_sum_moldiv"))
